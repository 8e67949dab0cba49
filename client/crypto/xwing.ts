import { ml_kem768_x25519 } from "@noble/post-quantum/hybrid.js";

// X-Wing (draft-connolly-cfrg-xwing-kem, §5): ML-KEM-768 with X25519, a
// 32-byte seed as the decapsulation key, SHAKE256 seed expansion and the
// SHA3-256 combiner with the "\.//^\" label. The library's low-order checks
// guard its X25519 half.
export const XWING_PUBLIC_BYTES = 1216;
export const XWING_CIPHERTEXT_BYTES = 1120;
const SEED_BYTES = 32;
const ENCAPS_RANDOM_BYTES = 64;

function check(bytes: Uint8Array, length: number, what: string): void {
  if (bytes.length !== length) throw new Error(`X-Wing ${what} must be ${length} bytes`);
}

export function xwingPublicKey(seed: Uint8Array): Uint8Array {
  check(seed, SEED_BYTES, "seeds");
  return ml_kem768_x25519.keygen(seed).publicKey;
}

/** Encapsulation with the caller's 64 random bytes (ML-KEM message ‖ ephemeral X25519 secret). */
export function xwingEncapsulate(publicKey: Uint8Array, randomness: Uint8Array) {
  check(publicKey, XWING_PUBLIC_BYTES, "public keys");
  check(randomness, ENCAPS_RANDOM_BYTES, "encapsulation randomness");
  const { cipherText, sharedSecret } = ml_kem768_x25519.encapsulate(publicKey, randomness);
  return { cipherText, sharedSecret };
}

export function xwingDecapsulate(cipherText: Uint8Array, seed: Uint8Array): Uint8Array {
  check(cipherText, XWING_CIPHERTEXT_BYTES, "ciphertexts");
  check(seed, SEED_BYTES, "seeds");
  return ml_kem768_x25519.decapsulate(cipherText, seed);
}
