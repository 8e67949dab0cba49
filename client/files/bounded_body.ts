// Reading a downloaded body without trusting its length: the sender declared
// the file's size, and nothing longer than its encrypted size is read.
import { SEALED_CHUNK } from "../crypto";
import { releaseBytes } from "../base";

export type FetchBody = (url: string, init?: RequestInit) => Promise<Response>;

export const pageFetch: FetchBody = (url, init) => globalThis.fetch(url, init);

export const kOversizeMessage = "download is bigger than the file";

export function downloadFailed(status: number): Error {
  return new Error(`download failed (${status})`);
}

/**
 * The network reads of a successful answer, as they arrive. Fails before
 * reading when Content-Length is above `limit`, and stops reading as soon
 * as more than `limit` bytes have come.
 */
export function boundedReads(response: Response, limit: number): AsyncGenerator<Uint8Array> {
  const body = response.body;
  if (!response.ok || !body) throw downloadFailed(response.status);
  const declared = response.headers.get("content-length");
  if (declared !== null && Number(declared) > limit) {
    body.cancel().catch(() => undefined);
    throw new Error(kOversizeMessage);
  }
  return readAtMost(body.getReader(), limit);
}

async function* readAtMost(reader: ReadableStreamDefaultReader<Uint8Array>, limit: number) {
  let total = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return;
      total += value.length;
      if (total > limit) throw new Error(kOversizeMessage);
      yield value;
    }
  } finally {
    // Whether the body ended, broke, or the caller stopped: let go of the connection.
    reader.cancel().catch(() => undefined);
  }
}

/**
 * The reads of a body of `size` bytes, asked for one window at a time with
 * Range requests. An engine may buffer a whole streamed answer however slowly
 * it is read; a window bounds what it can buffer. A storage that answers the
 * first window with the whole body (200) is read as one bounded stream. The
 * first request is made, and its failure raised, before this resolves.
 */
export async function rangedReads(
  fetchBody: FetchBody,
  url: string,
  size: number,
  window: number = SEALED_CHUNK,
): Promise<AsyncGenerator<Uint8Array>> {
  const ask = (start: number) =>
    size === 0
      ? fetchBody(url)
      : fetchBody(url, { headers: { Range: `bytes=${start}-${Math.min(size, start + window) - 1}` } });
  const first = await ask(0);
  if (first.status === 200) return boundedReads(first, size);
  checkWindow(first, size);
  return windows(first);

  async function* windows(response: Response): AsyncGenerator<Uint8Array> {
    for (let start = 0; ;) {
      const asked = Math.min(size, start + window) - start;
      let got = 0;
      for await (const read of boundedReads(response, asked)) {
        got += read.length;
        yield read;
      }
      start += got;
      // A short window is the end of a body shorter than declared.
      if (got < asked || start >= size) return;
      response = await ask(start);
      if (response.status === 416) return;
      checkWindow(response, size);
    }
  }
}

function checkWindow(response: Response, size: number): void {
  if (response.status !== 206) throw downloadFailed(response.status);
  const total = /\/(\d+)$/.exec(response.headers.get("content-range") ?? "")?.[1];
  if (total !== undefined && Number(total) > size) {
    response.body?.cancel().catch(() => undefined);
    throw new Error(kOversizeMessage);
  }
}

export interface SealedChunk {
  readonly index: number;
  readonly last: boolean;
  /** Valid only until the next chunk is asked for: the buffer is reused. */
  readonly bytes: Uint8Array;
}

/**
 * Cuts the reads of an encrypted body into its sealed chunks for a file of
 * `count` chunks, through one buffer of one chunk. Every chunk before the
 * last is cut as soon as it is full; whatever is left when the reads end is
 * the final piece, flagged last only if it really is chunk `count` − 1, so a
 * body cut short fails to verify. Takes the reads over: each one's memory
 * is freed once it has been copied.
 */
export async function* sealedChunks(reads: AsyncIterable<Uint8Array>, count: number): AsyncGenerator<SealedChunk> {
  const buffer = new Uint8Array(SEALED_CHUNK);
  let filled = 0;
  let index = 0;
  for await (const read of reads) {
    for (let at = 0; at < read.length;) {
      // A full buffer still here holds the last chunk: more bytes are too many.
      if (filled === SEALED_CHUNK) throw new Error(kOversizeMessage);
      const n = Math.min(SEALED_CHUNK - filled, read.length - at);
      buffer.set(read.subarray(at, at + n), filled);
      filled += n;
      at += n;
      if (filled === SEALED_CHUNK && index < count - 1) {
        yield { index, last: false, bytes: buffer };
        index += 1;
        filled = 0;
      }
    }
    releaseBytes(read);
  }
  yield { index, last: index === count - 1, bytes: buffer.subarray(0, filled) };
}
