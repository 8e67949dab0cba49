import { decodeBase64, encodeBase64 } from "./base64";
import { encodeHex, secureRandom } from "./bytes";
import { deriveBytes, LABELS } from "./derive";

/** One 32-byte symmetric key with the keys derived from it. Fully determined by `key`. */
export interface DataKey {
  /** The raw key as base64, exactly the text it was made from. */
  readonly key: string;
  /** 32 lower-case hex characters naming the key in envelopes. */
  readonly keyId: string;
  /** Envelope encryption key. */
  readonly enc: Uint8Array;
  /** Content-hash key. */
  readonly mac: Uint8Array;
}

/** The keys this device holds, replaced as a whole whenever they change. */
export interface KeySet {
  readonly account: DataKey | null;
  /** Team id → that team's current key, for sealing. */
  readonly teams: ReadonlyMap<string, DataKey>;
  /** Key id → every key this device can open with, in insertion order. */
  readonly byId: ReadonlyMap<string, DataKey>;
}

export const KEY_BYTES = 32;
const KEY_ID = /^[0-9a-f]{32}$/;

export function isKeyId(text: string): boolean {
  return KEY_ID.test(text);
}

export function dataKeyFromText(text: string): DataKey {
  const raw = decodeBase64(text);
  if (raw.length !== KEY_BYTES) throw new Error("Encryption keys are 32 bytes");
  return Object.freeze({
    key: text,
    keyId: encodeHex(deriveBytes(raw, LABELS.keyId, 16)),
    enc: deriveBytes(raw, LABELS.enc, 32),
    mac: deriveBytes(raw, LABELS.mac, 32),
  });
}

export function newDataKey(): DataKey {
  return dataKeyFromText(encodeBase64(secureRandom(KEY_BYTES)));
}

/** The raw 32 bytes behind a DataKey. */
export function rawKey(dataKey: DataKey): Uint8Array {
  return decodeBase64(dataKey.key);
}

export function newKeySet(): KeySet {
  return Object.freeze({ account: null, teams: new Map(), byId: new Map() });
}

/** The key to seal for a team (when given) or for the account; null when this device lacks it. */
export function keyForTarget(keys: KeySet, teamId?: string | null): DataKey | null {
  if (teamId) return keys.teams.get(teamId) ?? null;
  return keys.account;
}
