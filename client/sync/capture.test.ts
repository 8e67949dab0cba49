import { beforeEach, describe, expect, it, vi } from "vitest";
import type { PictureCapture, PictureEvent } from "./capture";
import type { ClipStore } from "./clip_store";

// The host's events, delivered by the test in the order the host sends them.
const listeners = new Map<string, (payload: unknown) => void>();
vi.mock("../host", () => ({
  listen: (name: string, handler: (payload: unknown) => void) => {
    listeners.set(name, handler);
    return () => listeners.delete(name);
  },
  onClipboardOwner: (handler: (program: string | null) => void) => {
    listeners.set("clipboard-owner", (p) => handler(typeof p === "string" ? p : null));
    return () => listeners.delete("clipboard-owner");
  },
  writeText: async () => undefined,
}));

const { capturePicture, pictureEvent, pictureName, startCapture } = await import("./capture");

function fakeStore(latest?: string) {
  const pushed: string[] = [];
  const store = {
    getSnapshot: () => ({ latest: latest === undefined ? undefined : { content: latest } }),
    push: async (text: string) => {
      pushed.push(text);
      return "sent" as const;
    },
  } as unknown as ClipStore;
  return { store, pushed };
}

const send = (name: string, payload: unknown) => listeners.get(name)?.(payload);

describe("the program behind each capture", () => {
  beforeEach(() => listeners.clear());

  it("belongs to the text that follows it, and to no later one", () => {
    const { store, pushed } = fakeStore();
    const captured: [string, string | null][] = [];
    const stop = startCapture(
      store,
      () => undefined,
      undefined,
      (text, program) => captured.push([text, program]),
    );
    send("clipboard-owner", "KeePassX");
    send("clipboard-text", "first");
    send("clipboard-text", "second");
    send("clipboard-owner", null);
    send("clipboard-text", "third");
    expect(pushed).toEqual(["first", "second", "third"]);
    expect(captured).toEqual([
      ["first", "KeePassX"],
      ["second", null],
      ["third", null],
    ]);
    stop();
    expect(listeners.size).toBe(0);
  });

  it("is not told for a text that is not captured", () => {
    const { store } = fakeStore("already the newest clip");
    const captured: string[] = [];
    startCapture(
      store,
      () => undefined,
      undefined,
      (text) => captured.push(text),
    );
    send("clipboard-owner", "Editor");
    send("clipboard-text", "already the newest clip");
    expect(captured).toEqual([]);
  });
});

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
