// The hand-over between the two windows: the clip record through local
// storage, the file key through the host's memory only, never storage.
import { decodeBase64, encodeBase64, type FileCipher, type FileInfo } from "../../crypto";
import type { ViewedFile } from "../../files";

export const kViewerKey = "vemtra.viewer";

/** The record under "vemtra.viewer": the clip's id, its display `file`, whether it is encrypted. */
export type HandoverRecord = ViewedFile;

/** The stored record, or null for no value or one that does not parse. */
export function parseHandover(text: string | null): HandoverRecord | null {
  if (text === null) return null;
  try {
    const value = JSON.parse(text) as Partial<HandoverRecord> | null;
    const file = value?.file;
    if (
      typeof value?.id !== "string" ||
      typeof file?.name !== "string" ||
      typeof file.mime !== "string" ||
      typeof file.size !== "number"
    ) {
      return null;
    }
    return { id: value.id, file: { name: file.name, mime: file.mime, size: file.size }, encrypted: !!value.encrypted };
  } catch {
    return null;
  }
}

/** The host's viewer key as JSON text. */
export function viewerKeyText(id: string, cipher: FileCipher): string {
  return JSON.stringify({ id, key: encodeBase64(cipher.key), nonce: cipher.nonce });
}

/**
 * The file cipher held for `clipId`, or null when none or one for another
 * clip is held. A text that is not JSON fails with the parser's message.
 */
export function parseViewerKey(text: string | null, clipId: string): FileCipher | null {
  if (text === null) return null;
  const value = JSON.parse(text) as { id?: unknown; key?: unknown; nonce?: unknown } | null;
  if (value?.id !== clipId || typeof value.key !== "string" || typeof value.nonce !== "string") return null;
  return { key: decodeBase64(value.key), nonce: value.nonce };
}

export interface ViewerHost {
  viewerKeySet(value: string | null): Promise<unknown>;
  viewerKeyGet(): Promise<string | null>;
  windowLabels(): Promise<readonly string[]>;
  unminimizeAndFocus(label: string): Promise<void>;
  createViewerWindow(title: string): Promise<void>;
}

/** Reads the viewer key for a clip: a failing or empty host gives none. */
export async function readViewerKey(
  host: Pick<ViewerHost, "viewerKeyGet">,
  clipId: string,
): Promise<FileCipher | null> {
  let text: string | null;
  try {
    text = await host.viewerKeyGet();
  } catch {
    return null;
  }
  return parseViewerKey(text, clipId);
}

/** Opens (or reuses) the viewer window for a file clip, from the main window. */
export async function openViewer(
  host: ViewerHost,
  storage: Pick<Storage, "setItem">,
  clip: {
    readonly id: string;
    readonly file: FileInfo;
    readonly encrypted: boolean;
    readonly fileCipher?: FileCipher | undefined;
  },
): Promise<void> {
  await host.viewerKeySet(clip.fileCipher ? viewerKeyText(clip.id, clip.fileCipher) : null);
  const record: HandoverRecord = { id: clip.id, file: clip.file, encrypted: clip.encrypted };
  storage.setItem(kViewerKey, JSON.stringify(record));
  if ((await host.windowLabels()).includes("viewer")) {
    await host.unminimizeAndFocus("viewer");
    return;
  }
  await host.createViewerWindow(clip.file.name);
}
