// File transfer: encrypted uploads and their queue, and everything that
// brings a file back (signed URLs, previews, saves, downloads, picture copy).
export { kFiles } from "./limits";
export { withRetry } from "./retry";
export {
  putToStorage,
  xhrTransport,
  type Progress,
  type StorageAnswer,
  type StorageBody,
  type StorageTransport,
} from "./storage_put";
export { fileSizeProblem, uploadFile, type UploadDeps, type UploadSource } from "./upload_file";
export { sendFile, type ClipSink, type SendContext } from "./send_file";
export { createUploadQueue, type UploadQueue, type UploadQueueDeps, type UploadStatus } from "./upload_queue";
export { signedFileUrl, SignedUrls } from "./signed_urls";
export { previewKind, previewType, type PreviewKind } from "./preview_kind";
export {
  decryptedPreviewUrl,
  getFileUrl,
  holdPreview,
  listPreviewUrl,
  revokePreviews,
  type FileClip,
} from "./previews";
export { downloadPlainFile, pageSaveHost, saveEncryptedFile, type SaveEnv, type SaveHost } from "./save_file";
export { copyImageToClipboard } from "./copy_image";
export { kNoKeyMessage, saveViewedFile, viewedFileUrl, type ViewedFile, type ViewedFileOps } from "./viewed_file";
export { migrateFile } from "./migrate_file";
