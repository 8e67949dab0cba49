const HEX = Array.from({ length: 256 }, (_, i) => i.toString(16).padStart(2, "0"));
const utf8Encoder = new TextEncoder();
// Malformed sequences become U+FFFD and a leading byte-order mark is dropped.
const utf8Decoder = new TextDecoder("utf-8", { fatal: false, ignoreBOM: false });

// getRandomValues fills at most this many bytes per call.
const RANDOM_PIECE = 65_536;

/** n bytes from the platform's cryptographic source; raises when there is none. */
export function secureRandom(n: number): Uint8Array<ArrayBuffer> {
  const source = globalThis.crypto;
  if (typeof source?.getRandomValues !== "function") throw new Error("No secure random source");
  const out = new Uint8Array(n);
  for (let at = 0; at < n; at += RANDOM_PIECE) source.getRandomValues(out.subarray(at, at + RANDOM_PIECE));
  return out;
}

export function encodeHex(bytes: Uint8Array): string {
  let out = "";
  for (const b of bytes) out += HEX[b]!;
  return out;
}

export function encodeUtf8(text: string): Uint8Array {
  return utf8Encoder.encode(text);
}

export function decodeUtf8(bytes: Uint8Array): string {
  return utf8Decoder.decode(bytes);
}

export function joinBytes(...parts: readonly Uint8Array[]): Uint8Array {
  let length = 0;
  for (const p of parts) length += p.length;
  const out = new Uint8Array(length);
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

/** Equality that visits every byte whatever it finds; lengths are not secret. */
export function constantTimeEqual(a: Uint8Array, b: Uint8Array): boolean {
  if (a.length !== b.length) return false;
  let diff = 0;
  for (let i = 0; i < a.length; i++) diff |= a[i]! ^ b[i]!;
  return diff === 0;
}

/** A 32-bit unsigned big-endian integer as four bytes. */
export function uint32Be(value: number): Uint8Array {
  const out = new Uint8Array(4);
  new DataView(out.buffer).setUint32(0, value, false);
  return out;
}
