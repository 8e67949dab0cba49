// Every text the viewer window shows.
export const kViewerTexts = {
  untitled: "viewer",
  nothing: "nothing to show",
  failed: (error: string) => `couldn't open this file: ${error}`,
  loading: "loading…",
  noPreview: "no preview for this kind of file",
  saveToDownloads: "Save to Downloads",
  copyPicture: "Copy picture",
  minimize: "Minimize",
  maximize: "Maximize",
  close: "Close (Esc)",
  show: "show",
  saving: "saving…",
  saved: "saved to Downloads",
  saveFailed: (m: string) => `save failed: ${m}`,
  copied: "picture copied",
  copyFailed: (m: string) => `copy failed: ${m}`,
  zoomOut: "Zoom out (-)",
  zoomIn: "Zoom in (+)",
  fit: "Fit to window (0)",
  actual: "Actual size (1)",
  actualLabel: "1:1",
  hint: "scroll to zoom · drag to move · ",
  hintClose: " close",
} as const;

export const kNoticeMs = 2_500;
