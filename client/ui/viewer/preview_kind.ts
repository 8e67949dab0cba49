export type PreviewKind = "image" | "pdf" | "video" | "audio" | "other";

/** How a file can be shown, from its media type and name; first match wins. */
export function previewKind(file: { readonly mime: string; readonly name: string }): PreviewKind {
  const mime = file.mime.toLowerCase();
  if (mime.startsWith("image/") && !mime.includes("heic") && !mime.includes("tiff")) return "image";
  if (mime === "application/pdf" || file.name.toLowerCase().endsWith(".pdf")) return "pdf";
  if (mime.startsWith("video/")) return "video";
  if (mime.startsWith("audio/")) return "audio";
  return "other";
}
