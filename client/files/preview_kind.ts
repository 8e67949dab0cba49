// How a file can be shown, from its media type and name.

export type PreviewKind = "image" | "pdf" | "video" | "audio" | "other";

export function previewKind(file: { readonly mime: string; readonly name: string }): PreviewKind {
  const mime = file.mime.toLowerCase();
  if (mime.startsWith("image/") && !mime.includes("heic") && !mime.includes("tiff")) return "image";
  if (mime === "application/pdf" || file.name.toLowerCase().endsWith(".pdf")) return "pdf";
  if (mime.startsWith("video/")) return "video";
  if (mime.startsWith("audio/")) return "audio";
  return "other";
}

/**
 * The type a preview's local URL is given: never the sender's word alone, so
 * that no preview can be opened as a page of this application. Null for
 * files that get no preview.
 */
export function previewType(file: { readonly mime: string; readonly name: string }): string | null {
  const kind = previewKind(file);
  if (kind === "other") return null;
  if (kind === "pdf") return "application/pdf";
  const mime = file.mime.toLowerCase();
  // Only a plain "kind/subtype" survives; parameters and odd characters do not.
  return /^[a-z]+\/[a-z0-9.+-]+$/.test(mime) ? mime : `${kind}/octet-stream`;
}
