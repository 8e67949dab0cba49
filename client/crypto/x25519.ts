import { x25519 } from "@noble/curves/ed25519.js";

const KEY_BYTES = 32;

function rejected(): never {
  throw new Error("Rejected X25519 public key");
}

/**
 * X25519 (RFC 7748 §5) agreement that refuses small-order peer keys and an
 * all-zero result (§6.1): such a peer would fix the shared secret whatever
 * our secret is.
 */
export function x25519Agree(secret: Uint8Array, peerPublic: Uint8Array): Uint8Array {
  if (secret.length !== KEY_BYTES || peerPublic.length !== KEY_BYTES) throw new Error("X25519 keys are 32 bytes");
  let shared: Uint8Array;
  try {
    shared = x25519.getSharedSecret(secret, peerPublic);
  } catch {
    rejected();
  }
  // The library screens the known small-order points first; this keeps the
  // guarantee even if a future version stops doing so.
  if (shared.every((b) => b === 0)) rejected();
  return shared;
}

export function x25519Public(secret: Uint8Array): Uint8Array {
  if (secret.length !== KEY_BYTES) throw new Error("X25519 keys are 32 bytes");
  return x25519.getPublicKey(secret);
}
