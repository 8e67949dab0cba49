// Giving short-lived byte buffers back at once. The engine frees an
// ArrayBuffer's memory only when its garbage collector finds it unreachable,
// and the collector runs far behind a road that makes megabytes of buffers a
// second: an upload grew the web process by some 200 MiB of dead buffers.
// Detaching a buffer frees its memory on the spot.

type Detachable = ArrayBuffer & { readonly detached?: boolean; transfer?: (length: number) => ArrayBuffer };

/**
 * Frees the memory under `bytes` now, leaving every view of its buffer
 * empty. Only for a buffer the caller alone owns and whose bytes have moved
 * on. Where the engine cannot detach a buffer this does nothing.
 */
export function releaseBytes(bytes: Uint8Array): void {
  const buffer = bytes.buffer as Detachable;
  if (typeof buffer.transfer === "function" && !buffer.detached) buffer.transfer(0);
}
