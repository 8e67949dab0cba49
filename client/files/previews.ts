// Decrypted previews of encrypted files: one download per clip at a time,
// decrypted chunk by chunk into a Blob, kept under the cache's byte budget.
import { decryptFileChunk, encryptedFileSize, fileChunkCount, type FileCipher, type FileInfo } from "../crypto";
import type { ServiceClient } from "../service";
import { pageFetch, rangedReads, sealedChunks, type FetchBody } from "./bounded_body";
import { releaseBytes } from "../base";
import { kFiles } from "./limits";
import { PreviewCache } from "./preview_cache";
import { previewType } from "./preview_kind";
import { signedFileUrl } from "./signed_urls";

/** The members of a (display) file clip that retrieval reads. */
export interface FileClip {
  readonly id: string;
  readonly file?: FileInfo | null;
  readonly fileCipher?: FileCipher;
  readonly encrypted: boolean;
  readonly locked?: true;
}

export const kNotEncryptedMessage = "Not an encrypted file";
export const kNoPreviewMessage = "no preview for this kind of file";
export const kClearedMessage = "signed out";
export const kOpenToPreviewMessage = "too big for a list preview";

/** The file and its key, or the failure of a clip that has no encrypted body. */
export function encryptedParts(clip: FileClip): { file: FileInfo; cipher: FileCipher } {
  if (!clip.file || !clip.fileCipher) throw new Error(kNotEncryptedMessage);
  return { file: clip.file, cipher: clip.fileCipher };
}

export interface PreviewEnv {
  readonly signedUrl: (client: ServiceClient, clipId: string) => Promise<string>;
  readonly fetchBody: FetchBody;
  readonly createUrl: (blob: Blob) => string;
  readonly revokeUrl: (url: string) => void;
  readonly budget: number;
}

export class Previews {
  readonly cache: PreviewCache;
  readonly #env: PreviewEnv;
  readonly #running = new Map<string, Promise<string>>();
  /** Moves on at every `clear`, so that a load begun before it keeps nothing. */
  #epoch = 0;

  constructor(env: PreviewEnv) {
    this.#env = env;
    this.cache = new PreviewCache(env.budget, env.revokeUrl);
  }

  /** A local URL of the clip's decrypted file, typed by its preview kind. */
  url(client: ServiceClient, clip: FileClip): Promise<string> {
    const kept = this.cache.get(clip.id);
    if (kept !== undefined) return Promise.resolve(kept);
    let running = this.#running.get(clip.id);
    if (!running) {
      const started: Promise<string> = this.#load(client, clip).finally(() => {
        if (this.#running.get(clip.id) === started) this.#running.delete(clip.id);
      });
      running = started;
      this.#running.set(clip.id, running);
    }
    return running;
  }

  /** Revokes every decrypted preview, also those still loading. */
  clear(): void {
    this.#epoch++;
    this.#running.clear();
    this.cache.clear();
  }

  async #load(client: ServiceClient, clip: FileClip): Promise<string> {
    const epoch = this.#epoch;
    const { file, cipher } = encryptedParts(clip);
    const type = previewType(file);
    if (type === null) throw new Error(kNoPreviewMessage);
    const url = await this.#env.signedUrl(client, clip.id);
    const pieces: Blob[] = [];
    const reads = await rangedReads(this.#env.fetchBody, url, encryptedFileSize(file.size));
    for await (const chunk of sealedChunks(reads, fileChunkCount(file.size))) {
      const plain = await decryptFileChunk(cipher, chunk.index, chunk.last, chunk.bytes);
      pieces.push(new Blob([plain as Uint8Array<ArrayBuffer>]));
      releaseBytes(plain);
    }
    const blob = new Blob(pieces, { type });
    if (epoch !== this.#epoch) throw new Error(kClearedMessage);
    const local = this.#env.createUrl(blob);
    this.cache.put(clip.id, local, blob.size);
    return local;
  }
}

let pagePreviews: Previews | undefined;

function previews(): Previews {
  pagePreviews ??= new Previews({
    signedUrl: (client, clipId) => signedFileUrl(client, clipId, "attachment"),
    fetchBody: pageFetch,
    createUrl: (blob) => URL.createObjectURL(blob),
    revokeUrl: (url) => URL.revokeObjectURL(url),
    budget: kFiles.previewBudget,
  });
  return pagePreviews;
}

/** A local URL of the decrypted file of an encrypted file clip, for this window. */
export function decryptedPreviewUrl(client: ServiceClient, clip: FileClip): Promise<string> {
  return previews().url(client, clip);
}

/** Revokes this window's decrypted previews, at sign-out. */
export function revokePreviews(): void {
  pagePreviews?.clear();
}

/** Keeps the clip's preview from being released while it is on screen; call the result when it leaves. */
export function holdPreview(clipId: string): () => void {
  return previews().cache.hold(clipId);
}

/** The URL of a file clip's picture for the main window's list and the picture copy. */
export function getFileUrl(client: ServiceClient, clip: FileClip): Promise<string> {
  if (!clip.encrypted) return signedFileUrl(client, clip.id, "inline");
  if (clip.locked) return Promise.reject(new Error("locked"));
  if (clip.file && clip.file.size > kFiles.previewMax) return Promise.reject(new Error("too big to preview"));
  return decryptedPreviewUrl(client, clip);
}

/**
 * The URL of a file clip's picture for the list's automatic preview: only
 * files up to `listPreviewMax`, refused before anything is fetched, so larger
 * pictures are downloaded and decoded only when the user opens them.
 */
export function listPreviewUrl(client: ServiceClient, clip: FileClip): Promise<string> {
  if (!clip.file || clip.file.size > kFiles.listPreviewMax) return Promise.reject(new Error(kOpenToPreviewMessage));
  return getFileUrl(client, clip);
}
