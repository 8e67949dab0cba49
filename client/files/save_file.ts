// Saving a file clip into Downloads: encrypted files stream through the
// host's save commands chunk by chunk; plain files are fetched by the host.
import { decryptFileChunk, encryptedFileSize, fileChunkCount } from "../crypto";
import { invoke, saveAppend } from "../host";
import type { ServiceClient } from "../service";
import { pageFetch, rangedReads, sealedChunks, type FetchBody } from "./bounded_body";
import { encryptedParts, type FileClip } from "./previews";
import { releaseBytes } from "../base";
import { signedFileUrl } from "./signed_urls";

/** The host's save commands. */
export interface SaveHost {
  begin(fileName: string): Promise<string>;
  /** Must not keep `bytes` once it has settled: their memory is freed then. */
  append(path: string, bytes: Uint8Array): Promise<unknown>;
  finish(path: string): Promise<string>;
  abort(path: string): Promise<unknown>;
  /** Fetches at most `size` bytes, the size the clip declares. */
  download(url: string, fileName: string, size: number): Promise<string>;
}

export const pageSaveHost: SaveHost = {
  begin: (fileName) => invoke("save_begin", { fileName }),
  append: saveAppend,
  finish: (path) => invoke("save_finish", { path }),
  abort: (path) => invoke("save_abort", { path }),
  download: (url, fileName, size) => invoke("download_file", { url, fileName, size }),
};

export interface SaveEnv {
  readonly host: SaveHost;
  readonly fetchBody: FetchBody;
  readonly signedUrl: (client: ServiceClient, clipId: string) => Promise<string>;
}

const pageEnv: SaveEnv = {
  host: pageSaveHost,
  fetchBody: pageFetch,
  signedUrl: (client, clipId) => signedFileUrl(client, clipId, "attachment"),
};

/**
 * Downloads, decrypts and saves an encrypted file clip; gives the saved
 * file's path. Holds one encrypted chunk, one network read and two
 * decrypted chunks at a time: chunk n+1 is read and decrypted while the
 * host writes chunk n, and appends go one at a time, in order. Any failure
 * after the save began gives the save up, so no partial or unverified file
 * is left and no path is reported.
 */
export async function saveEncryptedFile(
  client: ServiceClient,
  clip: FileClip,
  env: SaveEnv = pageEnv,
): Promise<string> {
  const { file, cipher } = encryptedParts(clip);
  const url = await env.signedUrl(client, clip.id);
  const reads = await rangedReads(env.fetchBody, url, encryptedFileSize(file.size));
  const path = await env.host.begin(file.name);
  let writing: Promise<unknown> = Promise.resolve();
  try {
    for await (const chunk of sealedChunks(reads, fileChunkCount(file.size))) {
      const plain = await decryptFileChunk(cipher, chunk.index, chunk.last, chunk.bytes);
      await writing;
      writing = env.host.append(path, plain).finally(() => releaseBytes(plain));
      // Raised at the next await of it; until then it must not count as unhandled.
      writing.catch(() => undefined);
    }
    await writing;
    return await env.host.finish(path);
  } catch (error) {
    // The abort goes after the append still on its way, never beside it.
    await writing.catch(() => undefined);
    await env.host.abort(path).catch(() => undefined);
    throw error;
  }
}

/** Has the host download an unencrypted file clip into Downloads; gives the saved file's path. */
export async function downloadPlainFile(
  client: ServiceClient,
  clip: { readonly id: string; readonly file?: { readonly name: string; readonly size: number } | null },
  env: SaveEnv = pageEnv,
): Promise<string> {
  const url = await env.signedUrl(client, clip.id);
  return env.host.download(url, clip.file?.name || "file", clip.file?.size ?? 0);
}
