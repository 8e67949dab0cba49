import { constantTimeEqual, decodeUtf8, encodeHex, encodeUtf8, joinBytes } from "./bytes";
import { openBox, sealBox } from "./box";
import { type DataKey, dataKeyFromText } from "./data-key";
import { LABELS, sha256 } from "./derive";
import { type DhKeyPair, type Identity, type PublicKeys, publicKeysOf } from "./identity";

const NONCE_BYTES = 32;

function checkNonce(nonce: Uint8Array): void {
  if (nonce.length !== NONCE_BYTES) throw new Error("Pairing nonces are 32 bytes");
}

/** The requester's commitment to its public key text, before it sees the approver's nonce. */
export function pairCommit(publicText: string, nonce: Uint8Array): string {
  checkNonce(nonce);
  return encodeHex(sha256(joinBytes(encodeUtf8(LABELS.pairCommit), encodeUtf8(publicText), nonce)));
}

/** Whether a commitment matches; upper-case hex does not. */
export function checkPairCommit(commit: string, publicText: string, nonce: Uint8Array): boolean {
  return constantTimeEqual(encodeUtf8(commit), encodeUtf8(pairCommit(publicText, nonce)));
}

/** The six digits both users compare, written "123 456". */
export function pairCode(
  requesterPublicText: string,
  approverPublicText: string,
  requesterNonce: Uint8Array,
  approverNonce: Uint8Array,
): string {
  checkNonce(requesterNonce);
  checkNonce(approverNonce);
  const h = sha256(
    joinBytes(
      encodeUtf8(`${LABELS.pairCode}${requesterPublicText}|${approverPublicText}`),
      requesterNonce,
      approverNonce,
    ),
  );
  const v = new DataView(h.buffer, h.byteOffset).getUint32(0, false) % 1_000_000;
  const digits = String(v).padStart(6, "0");
  return `${digits.slice(0, 3)} ${digits.slice(3)}`;
}

export function pairContext(userId: string, pairingId: string): string {
  return `${LABELS.pair}${userId}|${pairingId}`;
}

/** Seals the account key to a requesting device as {"key": <key text>}. */
export function sealPairKey(
  accountKey: DataKey,
  requesterPublic: PublicKeys | string,
  approverPair: DhKeyPair,
  userId: string,
  pairingId: string,
): string {
  const plaintext = encodeUtf8(JSON.stringify({ key: accountKey.key }));
  return sealBox(publicKeysOf(requesterPublic), approverPair, pairContext(userId, pairingId), plaintext);
}

export function openPairKey(
  requester: Identity,
  approverPublic: Uint8Array,
  userId: string,
  pairingId: string,
  text: string,
): DataKey {
  const plaintext = openBox(requester, approverPublic, pairContext(userId, pairingId), text);
  const transfer: unknown = JSON.parse(decodeUtf8(plaintext));
  const key =
    typeof transfer === "object" && transfer !== null ? (transfer as Record<string, unknown>)["key"] : undefined;
  if (typeof key !== "string") throw new Error("Encryption keys are 32 bytes");
  return dataKeyFromText(key);
}
