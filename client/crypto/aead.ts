import { xchacha20poly1305 } from "@noble/ciphers/chacha.js";
import { secureRandom } from "./bytes";

const NONCE_BYTES = 24;
export const TAG_BYTES = 16;

/**
 * XChaCha20-Poly1305 (draft-irtf-cfrg-xchacha §2) under a fresh random nonce,
 * written as `prefix ‖ nonce ‖ ciphertext ‖ tag` in one buffer.
 */
export function sealXChaCha(
  key: Uint8Array,
  aad: Uint8Array,
  plaintext: Uint8Array,
  prefix: Uint8Array = new Uint8Array(0),
): Uint8Array {
  const out = new Uint8Array(prefix.length + NONCE_BYTES + plaintext.length + TAG_BYTES);
  out.set(prefix, 0);
  const nonce = secureRandom(NONCE_BYTES);
  out.set(nonce, prefix.length);
  xchacha20poly1305(key, nonce, aad).encrypt(plaintext, out.subarray(prefix.length + NONCE_BYTES));
  return out;
}

/** Opens `nonce ‖ ciphertext ‖ tag`; raises when the tag does not verify. */
export function openXChaCha(key: Uint8Array, aad: Uint8Array, sealed: Uint8Array): Uint8Array {
  if (sealed.length < NONCE_BYTES + TAG_BYTES) throw new Error("Ciphertext is too short");
  const nonce = sealed.subarray(0, NONCE_BYTES);
  return xchacha20poly1305(key, nonce, aad).decrypt(sealed.subarray(NONCE_BYTES));
}
