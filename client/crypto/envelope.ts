import { gcm } from "@noble/ciphers/aes.js";
import { openXChaCha, sealXChaCha } from "./aead";
import { decodeBase64, encodeBase64 } from "./base64";
import { decodeUtf8, encodeHex, encodeUtf8 } from "./bytes";
import type { DataKey } from "./data-key";
import { hmacSha256, LABELS } from "./derive";

/** The kinds a text clip can have; the real kind travels inside its envelope. */
export type TextKind = "text" | "link" | "code";

const E2 = /^e2\.([0-9a-f]{32})\.[A-Za-z0-9+/]+=*$/;
const E2_BODY_AT = 36; // "e2." + 32 hex + "."
const LEGACY_PREFIX = "e1:";
const LEGACY_NONCE_BYTES = 12;
const LENGTH_BYTES = 4;

/**
 * Padded plaintext size for n bytes: at least 256, then the Padmé rule
 * (Nikitin et al., "Reducing metadata leakage from encrypted files", §4),
 * which leaks O(log log n) bits of the size and adds under 6.25 %.
 */
export function paddedSize(n: number): number {
  if (n <= 256) return 256;
  const e = 31 - Math.clz32(n);
  const s = 31 - Math.clz32(e) + 1;
  const step = 2 ** (e - s);
  return Math.ceil(n / step) * step;
}

/** The key id an `e2.` text names, or null for any other text. */
export function envelopeKeyId(text: string): string | null {
  return E2.exec(text)?.[1] ?? null;
}

function clipAad(keyId: string): Uint8Array {
  return encodeUtf8(LABELS.clip + keyId);
}

/** Seals a JSON value as an `e2.` envelope under a fresh nonce. */
export function sealEnvelope(dataKey: DataKey, value: unknown): string {
  const json = JSON.stringify(value);
  if (json === undefined) throw new TypeError("Only JSON values can be sealed");
  const bytes = encodeUtf8(json);
  const padded = new Uint8Array(paddedSize(bytes.length + LENGTH_BYTES));
  new DataView(padded.buffer).setUint32(0, bytes.length, false);
  padded.set(bytes, LENGTH_BYTES);
  const sealed = sealXChaCha(dataKey.enc, clipAad(dataKey.keyId), padded);
  return `e2.${dataKey.keyId}.${encodeBase64(sealed)}`;
}

/** The JSON text inside an `e2.` envelope sealed with this very key. */
export function openEnvelope(dataKey: DataKey, text: string): string {
  if (envelopeKeyId(text) !== dataKey.keyId) throw new Error("Not encrypted with this key");
  return openNamedEnvelope(dataKey, text);
}

/** `openEnvelope` for a text already known to be an `e2.` envelope naming this key. */
export function openNamedEnvelope(dataKey: DataKey, text: string): string {
  const sealed = decodeBase64(text.slice(E2_BODY_AT));
  const padded = openXChaCha(dataKey.enc, clipAad(dataKey.keyId), sealed);
  if (padded.length < LENGTH_BYTES) throw new Error("Bad padding");
  const length = new DataView(padded.buffer, padded.byteOffset).getUint32(0, false);
  if (length > padded.length - LENGTH_BYTES) throw new Error("Bad padding");
  return decodeUtf8(padded.subarray(LENGTH_BYTES, LENGTH_BYTES + length));
}

/** Reads an old `e1:` envelope: AES-256-GCM, 12-byte nonce, no associated data. Never written. */
export function openLegacyEnvelope(dataKey: DataKey, text: string): string {
  if (!text.startsWith(LEGACY_PREFIX)) throw new Error("Not an e1: envelope");
  const sealed = decodeBase64(text.slice(LEGACY_PREFIX.length));
  if (sealed.length < LEGACY_NONCE_BYTES + 16) throw new Error("Ciphertext is too short");
  const nonce = sealed.subarray(0, LEGACY_NONCE_BYTES);
  return decodeUtf8(gcm(dataKey.enc, nonce).decrypt(sealed.subarray(LEGACY_NONCE_BYTES)));
}

/** "h1:" and the keyed hash of the bare clip text. */
export function hashContent(dataKey: DataKey, text: string): string {
  return "h1:" + encodeHex(hmacSha256(dataKey.mac, encodeUtf8(text)));
}

export interface EncryptedClipText {
  readonly content: string;
  readonly encrypted: true;
  readonly contentHash: string;
  readonly contentType: "text";
}

/** The encrypted members of a new text clip; the caller adds where it goes. */
export function encryptClipText(dataKey: DataKey, text: string, kind: TextKind): EncryptedClipText {
  return {
    content: sealEnvelope(dataKey, { k: kind, x: text }),
    encrypted: true,
    contentHash: hashContent(dataKey, text),
    contentType: "text",
  };
}
