import { pbkdf2Async } from "@noble/hashes/pbkdf2.js";
import { sha256 } from "@noble/hashes/sha2.js";

/** PBKDF2-HMAC-SHA-256 (RFC 8018 §5.2) that never holds the event loop for long. */
export type Pbkdf2 = (
  password: Uint8Array,
  salt: Uint8Array,
  iterations: number,
  length: number,
) => Promise<Uint8Array>;

type Bytes = Uint8Array<ArrayBuffer>;

/** WebCrypto's deriveBits, which runs off the page's thread. */
export function platformPbkdf2(subtle: SubtleCrypto): Pbkdf2 {
  return async (password, salt, iterations, length) => {
    const base = await subtle.importKey("raw", password as Bytes, "PBKDF2", false, ["deriveBits"]);
    const bits = await subtle.deriveBits(
      { name: "PBKDF2", hash: "SHA-256", salt: salt as Bytes, iterations },
      base,
      length * 8,
    );
    return new Uint8Array(bits);
  };
}

// Gives way to other work every 10 ms, well inside the 20 ms a frame can spare.
const YIELD_EVERY_MS = 10;

export const softwarePbkdf2: Pbkdf2 = (password, salt, iterations, length) =>
  pbkdf2Async(sha256, password, salt, { c: iterations, dkLen: length, asyncTick: YIELD_EVERY_MS });

let chosen: Pbkdf2 | undefined;

export function defaultPbkdf2(): Pbkdf2 {
  chosen ??= globalThis.crypto?.subtle ? platformPbkdf2(globalThis.crypto.subtle) : softwarePbkdf2;
  return chosen;
}
