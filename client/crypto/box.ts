import { openXChaCha, sealXChaCha } from "./aead";
import { decodeBase64, encodeBase64 } from "./base64";
import { encodeUtf8, joinBytes, secureRandom } from "./bytes";
import { deriveBytes, LABELS, sha256 } from "./derive";
import type { DhKeyPair, Identity, PublicKeys } from "./identity";
import { x25519Agree } from "./x25519";
import { XWING_CIPHERTEXT_BYTES, xwingDecapsulate, xwingEncapsulate } from "./xwing";

const PREFIX = "s1.";
const SEAL_LABEL = encodeUtf8(LABELS.seal);

/**
 * The 32-byte box key: HKDF over both shared secrets, bound to the box's
 * purpose, the KEM ciphertext and both parties' public keys (177 bytes of info).
 */
function boxKey(
  kemSecret: Uint8Array,
  dhSecret: Uint8Array,
  context: Uint8Array,
  kemCiphertext: Uint8Array,
  senderDh: Uint8Array,
  recipient: PublicKeys,
): Uint8Array {
  const info = joinBytes(
    SEAL_LABEL,
    sha256(context),
    sha256(kemCiphertext),
    senderDh,
    recipient.dh,
    sha256(recipient.kem),
  );
  return deriveBytes(joinBytes(kemSecret, dhSecret), info, 32);
}

/** Seals bytes so that only the holder of the recipient's Identity can open them. */
export function sealBox(
  recipientPublic: PublicKeys,
  senderPair: DhKeyPair,
  context: string,
  plaintext: Uint8Array,
): string {
  const { cipherText, sharedSecret } = xwingEncapsulate(recipientPublic.kem, secureRandom(64));
  const dhSecret = x25519Agree(senderPair.secret, recipientPublic.dh);
  const contextBytes = encodeUtf8(context);
  const key = boxKey(sharedSecret, dhSecret, contextBytes, cipherText, senderPair.public, recipientPublic);
  return PREFIX + encodeBase64(sealXChaCha(key, contextBytes, plaintext, cipherText));
}

/** Opens a box; any other recipient, sender key, context or altered byte fails. */
export function openBox(recipient: Identity, senderPublic: Uint8Array, context: string, text: string): Uint8Array {
  if (!text.startsWith(PREFIX)) throw new Error("Unknown box format");
  const bytes = decodeBase64(text.slice(PREFIX.length));
  if (bytes.length < XWING_CIPHERTEXT_BYTES) throw new Error("Sealed box is too short");
  const cipherText = bytes.subarray(0, XWING_CIPHERTEXT_BYTES);
  const kemSecret = xwingDecapsulate(cipherText, recipient.kemSeed);
  const dhSecret = x25519Agree(recipient.dhSecret, senderPublic);
  const contextBytes = encodeUtf8(context);
  const key = boxKey(kemSecret, dhSecret, contextBytes, cipherText, senderPublic, recipient.public);
  return openXChaCha(key, contextBytes, bytes.subarray(XWING_CIPHERTEXT_BYTES));
}
