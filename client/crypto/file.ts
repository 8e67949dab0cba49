import type { AesGcm } from "./aes-gcm";
import { decodeBase64, encodeBase64 } from "./base64";
import { encodeUtf8, secureRandom, uint32Be } from "./bytes";
import { LABELS } from "./derive";

/** A file's own AES-256-GCM key and the base64 text of its 8-byte nonce prefix. */
export interface FileCipher {
  readonly key: Uint8Array;
  readonly nonce: string;
}

/** Plaintext bytes per chunk: one tag short of 4 MiB, so sealed chunks are exactly 4 MiB. */
export const PLAIN_CHUNK = 4_194_288;
export const SEALED_CHUNK = 4_194_304;
const TAG = SEALED_CHUNK - PLAIN_CHUNK;
const FILE_KEY_BYTES = 32;
const PREFIX_BYTES = 8;
const MAX_INDEX = 0xffff_ffff;
const FILE_LABEL = encodeUtf8(LABELS.file);

/** The plaintext file, read by ranges: bytes in memory or a Blob. */
export type PlainSource =
  Uint8Array | { readonly size: number; slice(start: number, end: number): { arrayBuffer(): Promise<ArrayBuffer> } };

export function newFileCipher(): FileCipher {
  return Object.freeze({
    key: secureRandom(FILE_KEY_BYTES),
    nonce: encodeBase64(secureRandom(PREFIX_BYTES)),
  });
}

export function fileChunkCount(plainSize: number): number {
  return Math.max(1, Math.ceil(plainSize / PLAIN_CHUNK));
}

export function encryptedFileSize(plainSize: number): number {
  return plainSize + TAG * fileChunkCount(plainSize);
}

/** Nonce (prefix ‖ index) and associated data (label ‖ index ‖ last flag) of one chunk. */
export function chunkBinding(cipher: FileCipher, index: number, last: boolean) {
  if (cipher.key.length !== FILE_KEY_BYTES) throw new Error("File keys are 32 bytes");
  if (!Number.isInteger(index) || index < 0 || index > MAX_INDEX) {
    throw new RangeError(`Bad chunk index ${index}`);
  }
  const prefix = decodeBase64(cipher.nonce);
  if (prefix.length !== PREFIX_BYTES) throw new Error("File nonce prefixes are 8 bytes");
  const position = uint32Be(index);
  const nonce = new Uint8Array(12);
  nonce.set(prefix);
  nonce.set(position, PREFIX_BYTES);
  const aad = new Uint8Array(FILE_LABEL.length + 5);
  aad.set(FILE_LABEL);
  aad.set(position, FILE_LABEL.length);
  aad[aad.length - 1] = last ? 1 : 0;
  return { nonce, aad };
}

function sourceSize(file: PlainSource): number {
  return file instanceof Uint8Array ? file.length : file.size;
}

async function readRange(file: PlainSource, start: number, end: number): Promise<Uint8Array> {
  if (file instanceof Uint8Array) return file.subarray(start, end);
  return new Uint8Array(await file.slice(start, end).arrayBuffer());
}

/** The chunk operations over one AES-GCM provider. */
export function fileChunkOps(provider: () => AesGcm) {
  async function encryptFileChunk(
    cipher: FileCipher,
    index: number,
    last: boolean,
    chunk: Uint8Array,
  ): Promise<Uint8Array> {
    if (chunk.length > PLAIN_CHUNK) throw new RangeError("File chunks hold at most 4,194,288 bytes");
    const { nonce, aad } = chunkBinding(cipher, index, last);
    return provider().seal(cipher.key, nonce, aad, chunk);
  }

  async function decryptFileChunk(
    cipher: FileCipher,
    index: number,
    last: boolean,
    chunk: Uint8Array,
  ): Promise<Uint8Array> {
    const { nonce, aad } = chunkBinding(cipher, index, last);
    if (chunk.length < TAG || chunk.length > SEALED_CHUNK) {
      throw new Error(`File chunk ${index} doesn't verify`);
    }
    try {
      return await provider().open(cipher.key, nonce, aad, chunk);
    } catch {
      throw new Error(`File chunk ${index} doesn't verify`);
    }
  }

  /** The whole plaintext, handed over only when every chunk has verified. */
  async function decryptFileBody(cipher: FileCipher, body: Uint8Array): Promise<Uint8Array> {
    const count = Math.max(1, Math.ceil(body.length / SEALED_CHUNK));
    const out = new Uint8Array(Math.max(0, body.length - TAG * count));
    for (let i = 0; i < count; i++) {
      const sealed = body.subarray(i * SEALED_CHUNK, (i + 1) * SEALED_CHUNK);
      out.set(await decryptFileChunk(cipher, i, i === count - 1, sealed), i * PLAIN_CHUNK);
    }
    return out;
  }

  /**
   * The encrypted body's bytes from `start` (a chunk boundary) to `end`,
   * made from the chunks that cover them; each part of an upload is one call.
   */
  async function encryptBodyRange(
    file: PlainSource,
    cipher: FileCipher,
    start: number,
    end: number,
  ): Promise<Uint8Array> {
    const plainSize = sourceSize(file);
    const total = encryptedFileSize(plainSize);
    if (
      !Number.isInteger(start) ||
      !Number.isInteger(end) ||
      start % SEALED_CHUNK !== 0 ||
      start < 0 ||
      end < start ||
      end > total
    ) {
      throw new RangeError(`Bad body range ${start}-${end} of ${total} bytes`);
    }
    const lastIndex = fileChunkCount(plainSize) - 1;
    const first = start / SEALED_CHUNK;
    const stop = Math.ceil(end / SEALED_CHUNK);
    const seal = async (i: number) =>
      encryptFileChunk(
        cipher,
        i,
        i === lastIndex,
        await readRange(file, i * PLAIN_CHUNK, Math.min(plainSize, (i + 1) * PLAIN_CHUNK)),
      );
    if (stop - first === 1) return (await seal(first)).subarray(0, end - start);
    const out = new Uint8Array(end - start);
    for (let i = first; i < stop; i++) {
      const sealed = await seal(i);
      const at = (i - first) * SEALED_CHUNK;
      out.set(sealed.subarray(0, out.length - at), at);
    }
    return out;
  }

  return { encryptFileChunk, decryptFileChunk, decryptFileBody, encryptBodyRange };
}
