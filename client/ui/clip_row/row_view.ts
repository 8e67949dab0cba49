// What a clip row shows, as pure functions of the clip and the time.
import type { FileInfo } from "../../crypto";
import { previewKind } from "../../files";

export const kCodeLines = 8;

/** Relative time of `lastCopiedAt` at `now`, as the row's meta line writes it. */
export function relativeTime(lastCopiedAt: string, now: number, locale?: string): string {
  const then = Date.parse(lastCopiedAt);
  const s = Math.max(0, Math.round((now - then) / 1000));
  if (s < 10) return "now";
  if (s < 60) return `${s}s ago`;
  const m = Math.floor(s / 60);
  if (m < 60) return `${m}m ago`;
  const h = Math.floor(m / 60);
  if (h < 24) return `${h}h ago`;
  const d = Math.floor(h / 24);
  if (d < 7) return `${d}d ago`;
  return new Date(then).toLocaleDateString(locale, { month: "short", day: "numeric" });
}

const kBadges: Readonly<Record<string, string>> = {
  text: "text",
  link: "url",
  code: "code",
  image: "image",
  file: "file",
};

export function typeBadge(contentType: string, file: FileInfo | null | undefined): string {
  if (contentType === "file" && file) {
    const match = /\.([A-Za-z0-9]{1,5})$/.exec(file.name);
    return match?.[1] ? match[1].toLowerCase() : "file";
  }
  return kBadges[contentType] ?? "text";
}

export type FileIcon = "video" | "audio" | "text" | "archive" | "file";

export function fileIcon(file: FileInfo): FileIcon {
  if (file.mime.startsWith("video/")) return "video";
  if (file.mime.startsWith("audio/")) return "audio";
  if (file.mime === "application/pdf" || file.mime.startsWith("text/")) return "text";
  if (/\.(zip|rar|7z|tar|gz)$/i.test(file.name)) return "archive";
  return "file";
}

/**
 * The first lines of a code clip, cut to the drawn prefix, and how many lines
 * of the whole content are left out: counted over all of it, not the prefix.
 */
export function codePreview(content: string): { readonly lines: string; readonly more: number } {
  const trimmed = content.trimEnd();
  let total = 1;
  let shownEnd = trimmed.length;
  for (let at = trimmed.indexOf("\n"); at !== -1; at = trimmed.indexOf("\n", at + 1)) {
    if (total === kCodeLines) shownEnd = at;
    total++;
  }
  return { lines: textPrefix(trimmed.slice(0, shownEnd)), more: Math.max(0, total - kCodeLines) };
}

/** Rows draw only the start of a long text; four lines never need more. */
export const kTextPrefix = 2_000;

export function textPrefix(content: string): string {
  return content.length > kTextPrefix ? content.slice(0, kTextPrefix) : content;
}

export function audienceWord(target: string): string | undefined {
  if (target === "mobile") return "phones";
  if (target === "desktop") return "computers";
  return undefined;
}

export function opensInViewer(file: FileInfo | null | undefined): boolean {
  return !!file && previewKind(file) !== "other";
}

export type RowButton = "open" | "save" | "copy" | "saveImage" | "pin" | "delete";

/** The row's buttons, left to right. */
export function rowButtons(clip: {
  readonly contentType: string;
  readonly file?: FileInfo | null | undefined;
  readonly locked?: true | undefined;
}): readonly RowButton[] {
  const buttons: RowButton[] = [];
  if (!clip.locked && opensInViewer(clip.file)) buttons.push("open");
  buttons.push(clip.file && clip.contentType !== "image" ? "save" : "copy");
  if (clip.contentType === "image") buttons.push("saveImage");
  buttons.push("pin", "delete");
  return buttons;
}

export function modifierCap(isMac: boolean): string {
  return isMac ? "⌘" : "Ctrl";
}
