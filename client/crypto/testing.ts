// Builders shared by the crypto tests; nothing in the product imports them.
import { gcm } from "@noble/ciphers/aes.js";
import { encodeBase64 } from "./base64";
import { encodeUtf8, joinBytes, secureRandom } from "./bytes";
import type { DataKey, KeySet } from "./data-key";

export function ringOf(...keys: DataKey[]): KeySet {
  return { account: keys[0] ?? null, teams: new Map(), byId: new Map(keys.map((k) => [k.keyId, k])) };
}

/** An `e1:` text as old clients wrote it: AES-256-GCM under `enc`, no associated data. */
export function legacyEnvelope(dataKey: DataKey, text: string): string {
  const nonce = secureRandom(12);
  const sealed = gcm(dataKey.enc, nonce).encrypt(encodeUtf8(text));
  return "e1:" + encodeBase64(joinBytes(nonce, sealed));
}

