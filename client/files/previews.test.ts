import { describe, expect, it } from "vitest";
import { encryptBodyRange, encryptedFileSize, newFileCipher } from "../crypto";
import type { ServiceClient } from "../service";
import { kOversizeMessage } from "./bounded_body";
import { previewKind, previewType } from "./preview_kind";
import { kFiles } from "./limits";
import {
  getFileUrl,
  kNoPreviewMessage,
  kOpenToPreviewMessage,
  listPreviewUrl,
  Previews,
  type FileClip,
} from "./previews";
import { sameBytes } from "./testing";

const client = {} as ServiceClient;
const cipher = newFileCipher();

async function harness(plain: Uint8Array, budget = 1 << 30) {
  const body = await encryptBodyRange(plain, cipher, 0, encryptedFileSize(plain.length));
  const blobs = new Map<string, Blob>();
  let fetches = 0;
  let release: () => void = () => undefined;
  const gate = new Promise<void>((done) => (release = done));
  const previews = new Previews({
    signedUrl: async () => "https://storage/x",
    fetchBody: async () => {
      fetches += 1;
      await gate;
      return new Response(body as Uint8Array<ArrayBuffer>);
    },
    createUrl: (blob) => {
      const url = `blob:${blobs.size}`;
      blobs.set(url, blob);
      return url;
    },
    revokeUrl: (url) => void blobs.delete(url),
    budget,
  });
  return { previews, blobs, fetches: () => fetches, release };
}

const clip = (id: string, name: string, mime: string, size: number): FileClip => ({
  id,
  encrypted: true,
  file: { name, mime, size },
  fileCipher: cipher,
});

describe("Previews", () => {
  it("clear revokes every preview, held ones too, and a load begun before it keeps nothing", async () => {
    const plain = new Uint8Array(1_000);
    const h = await harness(plain);
    h.release();
    await h.previews.url(client, clip("c1", "a.png", "image/png", plain.length));
    h.previews.cache.hold("c1");
    const late = h.previews.url(client, clip("c2", "b.png", "image/png", plain.length));
    h.previews.clear();
    await expect(late).rejects.toThrow("signed out");
    expect(h.blobs.size).toBe(0);
    expect(h.previews.cache.bytes).toBe(0);
  });

  it("shares one download per clip and decrypts it into a Blob typed by its kind", async () => {
    const plain = new Uint8Array(5_000_000).map((_, i) => i % 251);
    const h = await harness(plain);
    // A PDF its sender typed as a web page must not become one.
    const trap = clip("c1", "x.pdf", "text/html", plain.length);
    const first = h.previews.url(client, trap);
    const second = h.previews.url(client, trap);
    h.release();
    const [a, b] = await Promise.all([first, second]);
    expect(a).toBe(b);
    expect(h.fetches()).toBe(1);
    const blob = h.blobs.get(a);
    expect(blob?.type).toBe("application/pdf");
    expect(sameBytes(new Uint8Array(await (blob as Blob).arrayBuffer()), plain)).toBe(true);
    await h.previews.url(client, trap);
    expect(h.fetches()).toBe(1);
  });

  it("refuses a body longer than the sender declared, and makes no URL for kind other", async () => {
    const h = await harness(new Uint8Array(9_000_000));
    h.release();
    await expect(h.previews.url(client, clip("c2", "a.png", "image/png", 1_000))).rejects.toThrow(kOversizeMessage);
    await expect(h.previews.url(client, clip("c3", "a.html", "text/html", 9_000_000))).rejects.toThrow(
      kNoPreviewMessage,
    );
    expect(h.blobs.size).toBe(0);
    // A failure is not kept: the next request tries again.
    await expect(h.previews.url(client, clip("c2", "a.png", "image/png", 1_000))).rejects.toThrow(kOversizeMessage);
    expect(h.fetches()).toBe(2);
  });

  it("keeps previews within the budget, releasing the oldest", async () => {
    const h = await harness(new Uint8Array(100), 250);
    h.release();
    for (const id of ["a", "b", "c"]) await h.previews.url(client, clip(id, "p.png", "image/png", 100));
    expect(h.previews.cache.bytes).toBe(200);
    expect([...h.blobs.keys()]).toEqual(["blob:1", "blob:2"]);
  });
});

describe("getFileUrl", () => {
  it.each([
    [{ locked: true as const }, 10, "locked"],
    [{}, 524_288_001, "too big to preview"],
  ])("refuses %o of %i bytes", async (extra, size, message) => {
    await expect(getFileUrl(client, { ...clip("g", "a.png", "image/png", size), ...extra })).rejects.toThrow(message);
  });
});

describe("listPreviewUrl", () => {
  // Records whether a signed URL was asked for, and answers none.
  const asking = () => {
    const asked: string[] = [];
    const service = {
      fileUrl: (id: string) => (asked.push(id), Promise.reject(new Error("no storage here"))),
    } as unknown as ServiceClient;
    return { service, asked };
  };

  it.each([
    ["an encrypted picture", true],
    ["an unencrypted picture", false],
  ])("leaves %s above the list's limit to the viewer, asking for nothing", async (_, encrypted) => {
    const { service, asked } = asking();
    const big = { ...clip(`big-${encrypted}`, "a.png", "image/png", kFiles.listPreviewMax + 1), encrypted };
    await expect(listPreviewUrl(service, big)).rejects.toThrow(kOpenToPreviewMessage);
    expect(asked).toEqual([]);
    const small = { ...clip(`small-${encrypted}`, "a.png", "image/png", kFiles.listPreviewMax), encrypted };
    await expect(listPreviewUrl(service, small)).rejects.toThrow("no storage here");
    expect(asked).toEqual([`small-${encrypted}`]);
  });
});

describe("previewKind and previewType", () => {
  it.each([
    ["a.png", "image/png", "image", "image/png"],
    ["a.heic", "image/heic", "other", null],
    ["a.tiff", "image/tiff", "other", null],
    ["scan.PDF", "application/octet-stream", "pdf", "application/pdf"],
    ["x.pdf", "text/html", "pdf", "application/pdf"],
    ["a.mp4", "video/mp4", "video", "video/mp4"],
    ["a.ogg", "audio/ogg; codecs=opus", "audio", "audio/octet-stream"],
    ["a.html", "text/html", "other", null],
  ])("%s typed %s is %s, shown as %s", (name, mime, kind, type) => {
    expect(previewKind({ name, mime })).toBe(kind);
    expect(previewType({ name, mime })).toBe(type);
  });
});
