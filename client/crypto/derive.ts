import { hkdf } from "@noble/hashes/hkdf.js";
import { hmac } from "@noble/hashes/hmac.js";
import { sha256 as nobleSha256 } from "@noble/hashes/sha2.js";
import { encodeUtf8 } from "./bytes";

/**
 * Every derivation and context label of the system. Spelled byte for byte as
 * other devices spell them; the clip label alone is at v2.
 */
export const LABELS = {
  keyId: "dorvalin/key-id/v1",
  enc: "dorvalin/enc/v1",
  mac: "dorvalin/mac/v1",
  identityKem: "dorvalin/identity/kem/v1",
  identityDh: "dorvalin/identity/dh/v1",
  seal: "dorvalin/seal/v1|",
  clip: "dorvalin/clip/v2|",
  file: "dorvalin/file/v1",
  pairCommit: "dorvalin/pair/commit/v1|",
  pairCode: "dorvalin/pair/code/v1|",
  pair: "dorvalin/pair/v1|",
  team: "dorvalin/team/v1|",
} as const;

/** SHA-256 (FIPS 180-4). */
export function sha256(bytes: Uint8Array): Uint8Array {
  return nobleSha256(bytes);
}

/** HMAC-SHA-256 (RFC 2104). */
export function hmacSha256(key: Uint8Array, bytes: Uint8Array): Uint8Array {
  return hmac(nobleSha256, key, bytes);
}

/**
 * HKDF-SHA-256 (RFC 5869) without salt, which §2.2 defines as HashLen zero
 * bytes. No derivation of ours uses a salt.
 */
export function deriveBytes(ikm: Uint8Array, label: string | Uint8Array, length: number): Uint8Array {
  const info = typeof label === "string" ? encodeUtf8(label) : label;
  return hkdf(nobleSha256, ikm, undefined, info, length);
}
