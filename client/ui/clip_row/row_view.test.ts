import { describe, expect, it } from "vitest";
import { codePreview, fileIcon, relativeTime, rowButtons, typeBadge } from "./row_view";

describe("relative time", () => {
  const at = Date.parse("2026-03-05T12:00:00Z");
  const ago = (s: number) => relativeTime(new Date(at - s * 1000).toISOString(), at, "en-US");
  it.each([
    [9, "now"],
    [59, "59s ago"],
    [60, "1m ago"],
    [23 * 3600 + 59 * 60, "23h ago"],
    [6 * 86400, "6d ago"],
    [-30, "now"],
  ])("%i s ago reads %s", (s, text) => expect(ago(s)).toBe(text));
  it("shows the date from seven days on", () => {
    expect(relativeTime("2026-02-26T12:00:00Z", at, "en-US")).toBe("Feb 26");
  });
});

describe("type badge", () => {
  const file = (name: string) => ({ name, mime: "application/octet-stream", size: 1 });
  it.each([
    ["code", null, "code"],
    ["link", null, "url"],
    ["file", file("archive.TAR.GZ"), "gz"],
    ["file", file("notes.markdn"), "file"],
    ["file", file("README"), "file"],
    ["file", file("photo.Jpeg"), "jpeg"],
    ["image", file("a.png"), "image"],
  ] as const)("%s %o → %s", (type, f, badge) => expect(typeBadge(type, f)).toBe(badge));
});

describe("file card icon", () => {
  it.each([
    ["video/mp4", "a.mp4", "video"],
    ["audio/ogg", "a.ogg", "audio"],
    ["application/pdf", "a.pdf", "text"],
    ["text/plain", "a.txt", "text"],
    ["application/octet-stream", "archive.TAR.GZ", "archive"],
    ["application/octet-stream", "x.bin", "file"],
  ])("%s %s → %s", (mime, name, icon) => expect(fileIcon({ mime, name, size: 1 })).toBe(icon));
});

describe("code preview", () => {
  const lines = (n: number) => Array.from({ length: n }, (_, i) => `line ${i + 1}`).join("\n");
  it.each([
    { content: lines(10), shown: 8, more: 2 },
    // Trailing blank lines are not counted.
    { content: `${lines(8)}\n\n\n`, shown: 8, more: 0 },
    { content: "x", shown: 1, more: 0 },
  ])("$shown shown, $more more", ({ content, shown, more }) => {
    const p = codePreview(content);
    expect([p.lines.split("\n").length, p.more]).toEqual([shown, more]);
  });
});

describe("row buttons", () => {
  const f = (mime: string, name = "f") => ({ mime, name, size: 1 });
  it.each([
    { name: "text", clip: { contentType: "text" }, want: "copy pin delete" },
    { name: "picture", clip: { contentType: "image", file: f("image/png") }, want: "open copy saveImage pin delete" },
    { name: "pdf", clip: { contentType: "file", file: f("application/pdf") }, want: "open save pin delete" },
    { name: "zip", clip: { contentType: "file", file: f("application/zip") }, want: "save pin delete" },
    // A locked file clip has no open button.
    {
      name: "locked",
      clip: { contentType: "file", file: f("application/pdf"), locked: true as const },
      want: "save pin delete",
    },
  ])("$name", ({ clip, want }) => expect(rowButtons(clip).join(" ")).toBe(want));
});
