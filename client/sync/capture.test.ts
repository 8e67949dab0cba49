import { describe, expect, it } from "vitest";
import { capturePicture, pictureEvent, pictureName, type PictureCapture, type PictureEvent } from "./capture";

describe("pictureEvent", () => {
  it.each<[string, unknown, PictureEvent | null]>([
    ["a picture to fetch", { id: 3, size: 120 }, { kind: "copied", id: 3, size: 120 }],
    [
      "one too large",
      { tooLarge: true, size: 40e6, limit: 33554432 },
      { kind: "tooLarge", size: 40e6, limit: 33554432 },
    ],
    ["too large without its limit", { tooLarge: true, size: 40e6 }, null],
    ["no id", { size: 120 }, null],
    ["an id that is no whole number", { id: 1.5, size: 120 }, null],
    ["a negative size", { id: 1, size: -1 }, null],
    ["a text payload", "picture", null],
    ["null", null, null],
  ])("%s", (_, payload, expected) => {
    expect(pictureEvent(payload)).toEqual(expected);
  });
});

describe("pictureName", () => {
  it("names the moment in local time with leading zeros", () => {
    expect(pictureName(new Date(2026, 11, 14, 14, 3, 59))).toBe("picture 2026-12-14 14.03.png");
    expect(pictureName(new Date(2027, 0, 5, 0, 0))).toBe("picture 2027-01-05 00.00.png");
  });
});

function capture(fetch: PictureCapture["fetch"]) {
  const sent: File[] = [];
  const toasts: string[] = [];
  const deps: PictureCapture = {
    fetch,
    send: (file) => sent.push(file),
    toast: (text) => toasts.push(text),
    now: () => new Date(2026, 11, 14, 9, 7),
  };
  return { deps, sent, toasts };
}

describe("capturePicture", () => {
  it("sends the fetched bytes as a named PNG file", async () => {
    const bytes = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0, 1, 2]);
    const asked: number[] = [];
    const { deps, sent, toasts } = capture(async (id) => {
      asked.push(id);
      return new Blob([bytes]);
    });
    await capturePicture({ kind: "copied", id: 7, size: bytes.length }, deps);
    expect(asked).toEqual([7]);
    expect(toasts).toEqual([]);
    expect(sent.map((f) => [f.name, f.type, f.size])).toEqual([["picture 2026-12-14 09.07.png", "image/png", 7]]);
    expect(new Uint8Array(await sent[0]!.arrayBuffer())).toEqual(bytes);
  });

  it("says once why a picture was not sent, and sends nothing", async () => {
    const tooLarge = capture(() => Promise.reject(new Error("must not be fetched")));
    await capturePicture({ kind: "tooLarge", size: 40 * 1024 * 1024, limit: 32 * 1024 * 1024 }, tooLarge.deps);
    expect(tooLarge.toasts).toEqual(["couldn't send picture: 40.0 MB is over the 32.0 MB limit for copied pictures"]);

    const gone = capture(() => Promise.reject("the picture is no longer on the clipboard"));
    await capturePicture({ kind: "copied", id: 1, size: 10 }, gone.deps);
    expect(gone.toasts).toEqual([
      "couldn't send picture 2026-12-14 09.07.png: the picture is no longer on the clipboard",
    ]);
    expect([...tooLarge.sent, ...gone.sent]).toEqual([]);
  });
});
