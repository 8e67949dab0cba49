// What the viewer window does with the file it was handed: fetch it to be
// shown, or save it, decrypting with the file key the host holds for it.
import type { FileCipher, FileInfo } from "../crypto";
import { previewKind } from "./preview_kind";

export const kNoKeyMessage = "open it again from the clip list";

/** The clip the viewer was handed: its display `file` and whether it is encrypted. */
export interface ViewedFile {
  readonly id: string;
  readonly file: FileInfo;
  readonly encrypted: boolean;
}

/** The operations behind the viewer, by shape; `S` is the service client. */
export interface ViewedFileOps<S> {
  signedFileUrl(client: S, clipId: string, disposition: "inline" | "attachment"): Promise<string>;
  decryptedPreviewUrl(client: S, record: ViewedFile, cipher: FileCipher): Promise<string>;
  saveEncryptedFile(client: S, record: ViewedFile, cipher: FileCipher): Promise<string>;
  downloadPlainFile(client: S, record: ViewedFile): Promise<string>;
  /** The file key the host holds for this clip; null for none or one of another clip. */
  fileKey(clipId: string): Promise<FileCipher | null>;
}

async function keyOf<S>(ops: ViewedFileOps<S>, clipId: string): Promise<FileCipher> {
  const cipher = await ops.fileKey(clipId);
  if (!cipher) throw new Error(kNoKeyMessage);
  return cipher;
}

/**
 * The URL the viewer shows the file at, or null for a file it has no view
 * for: that one is drawn as a card with a save button, so it is neither
 * downloaded nor decrypted.
 */
export async function viewedFileUrl<S>(ops: ViewedFileOps<S>, client: S, record: ViewedFile): Promise<string | null> {
  if (previewKind(record.file) === "other") return null;
  if (!record.encrypted) return ops.signedFileUrl(client, record.id, "inline");
  return ops.decryptedPreviewUrl(client, record, await keyOf(ops, record.id));
}

/** Saves the file into Downloads; gives the saved file's path. */
export async function saveViewedFile<S>(ops: ViewedFileOps<S>, client: S, record: ViewedFile): Promise<string> {
  if (!record.encrypted) return ops.downloadPlainFile(client, record);
  return ops.saveEncryptedFile(client, record, await keyOf(ops, record.id));
}
