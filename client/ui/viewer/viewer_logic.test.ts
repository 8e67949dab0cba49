import { describe, expect, it } from "vitest";
import { openViewer, parseHandover, parseViewerKey, readViewerKey, viewerKeyText, type ViewerHost } from "./handover";
import { previewKind } from "../../files";
import { applyZoomKey, doubleClick, fitted, panBy, wheelScale, zoomAbout, zoomPercent, type Geometry } from "./zoom";

describe("preview kind", () => {
  it.each([
    ["image/png", "a.png", "image"],
    ["image/heic", "a.heic", "other"],
    ["image/tiff", "a.tif", "other"],
    ["application/octet-stream", "REPORT.PDF", "pdf"],
    ["application/pdf", "x", "pdf"],
    ["video/webm", "v", "video"],
    ["audio/mpeg", "a", "audio"],
    ["application/zip", "a.zip", "other"],
  ])("%s %s → %s", (mime, name, kind) => expect(previewKind({ mime, name })).toBe(kind));
});

describe("zoomable picture", () => {
  const small: Geometry = { width: 800, height: 600, naturalWidth: 200, naturalHeight: 100 };
  const big: Geometry = { width: 800, height: 600, naturalWidth: 4000, naturalHeight: 3000 };

  it("shows a small picture at natural size, centred, and zoom out does nothing", () => {
    const z = fitted(small);
    expect(z).toEqual({ scale: 1, x: 300, y: 250 });
    expect(zoomPercent(small, z)).toBe("100%");
    expect(applyZoomKey(small, z, "out")).toEqual(z);
  });

  it("double click zooms to 2.5× when actual size is nearer, and back", () => {
    const z = doubleClick(small, fitted(small), 400, 300);
    expect(z.scale).toBe(2.5);
    expect(doubleClick(small, z, 0, 0)).toEqual(fitted(small));
    // A big picture's actual size (5×) is beyond 2.5×.
    expect(doubleClick(big, fitted(big), 400, 300).scale).toBeCloseTo(5);
  });

  it("keeps the picture point under the pointer", () => {
    const z0 = fitted(big);
    const z = zoomAbout(big, z0, 500, 200, 3);
    // The base picture point under (500, 200) before and after.
    expect((500 - z.x) / z.scale).toBeCloseTo((500 - z0.x) / z0.scale);
    expect((200 - z.y) / z.scale).toBeCloseTo((200 - z0.y) / z0.scale);
  });

  it("wheel zoom stays between the fitted size and 20×", () => {
    let z = fitted(big);
    for (let i = 0; i < 50; i++) z = zoomAbout(big, z, 10, 10, wheelScale(z, -500));
    expect(z.scale).toBe(20);
    for (let i = 0; i < 50; i++) z = zoomAbout(big, z, 10, 10, wheelScale(z, 500));
    expect(z).toEqual(fitted(big));
  });

  it("panning stops at the edges with no margin", () => {
    const z = zoomAbout(big, fitted(big), 400, 300, 4);
    const far = panBy(big, z, 1e6, 1e6);
    expect([far.x, far.y]).toEqual([0, 0]);
    const other = panBy(big, z, -1e6, -1e6);
    expect(other.x).toBeCloseTo(800 - 800 * 4);
    expect(other.y).toBeCloseTo(600 - 600 * 4);
  });

  it("actual size key goes to 1:1", () => {
    expect(zoomPercent(big, applyZoomKey(big, fitted(big), "actual"))).toBe("100%");
  });
});

describe("hand-over", () => {
  it.each([
    [null, null],
    ["not json", null],
    ['{"id":1}', null],
    ['{"id":"c1","file":{"name":"a.png","mime":"image/png","size":3},"encrypted":true}', "c1"],
  ])("record %s", (text, id) => expect(parseHandover(text)?.id ?? null).toBe(id));

  const cipher = { key: new Uint8Array(32).fill(7), nonce: "AAAAAAAAAAA=" };
  it("gives the key only for its own clip", () => {
    const text = viewerKeyText("c1", cipher);
    expect(parseViewerKey(text, "c1")).toEqual(cipher);
    expect(parseViewerKey(text, "c2")).toBeNull();
    expect(() => parseViewerKey("{", "c1")).toThrow();
  });
  it("a failing host gives no key", async () => {
    expect(await readViewerKey({ viewerKeyGet: () => Promise.reject(new Error("x")) }, "c1")).toBeNull();
  });

  function host(labels: string[]) {
    const calls: string[] = [];
    const fake: ViewerHost = {
      viewerKeySet: async (value) => calls.push(`key ${value === null ? "none" : JSON.parse(value).id}`),
      viewerKeyGet: async () => null,
      windowLabels: async () => labels,
      unminimizeAndFocus: async (label) => void calls.push(`focus ${label}`),
      createViewerWindow: async (title) => void calls.push(`create ${title}`),
    };
    return { calls, fake };
  }
  const file = { name: "a.png", mime: "image/png", size: 3 };
  it.each([
    { labels: ["main"], cipher, want: ["key c1", "create a.png"] },
    // A viewer that exists is reused; a plain clip clears the held key.
    { labels: ["main", "viewer"], cipher: undefined, want: ["key none", "focus viewer"] },
  ])("opens with $labels", async ({ labels, cipher: c, want }) => {
    const { calls, fake } = host(labels);
    const stored = new Map<string, string>();
    await openViewer(
      fake,
      { setItem: (k, v) => void stored.set(k, v) },
      { id: "c1", file, encrypted: !!c, fileCipher: c },
    );
    expect(calls).toEqual(want);
    // The key never goes to storage.
    expect(stored.get("vemtra.viewer")).not.toContain("key");
    expect(parseHandover(stored.get("vemtra.viewer") ?? null)?.file).toEqual(file);
  });
});
