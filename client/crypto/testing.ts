// Builders shared by the crypto tests; nothing in the product imports them.
import { gcm } from "@noble/ciphers/aes.js";
import { encodeBase64 } from "./base64";
import { encodeUtf8, joinBytes, secureRandom } from "./bytes";
import type { DataKey, KeySet } from "./data-key";
import { platformPbkdf2 } from "./pbkdf2";

export function ringOf(...keys: DataKey[]): KeySet {
  return { account: keys[0] ?? null, teams: new Map(), byId: new Map(keys.map((k) => [k.keyId, k])) };
}

/** An `e1:` text as old clients wrote it: AES-256-GCM under `enc`, no associated data. */
export function legacyEnvelope(dataKey: DataKey, text: string): string {
  const nonce = secureRandom(12);
  const sealed = gcm(dataKey.enc, nonce).encrypt(encodeUtf8(text));
  return "e1:" + encodeBase64(joinBytes(nonce, sealed));
}

/** A passphrase record as old clients stored it on the service. */
export async function legacyRecord(passphrase: string, wrapped: Uint8Array, iterations = 100_000) {
  const salt = secureRandom(16);
  const kek = await platformPbkdf2(globalThis.crypto.subtle)(
    encodeUtf8(passphrase.normalize("NFKC")),
    salt,
    iterations,
    32,
  );
  const nonce = secureRandom(12);
  return {
    salt: encodeBase64(salt),
    wrappedKey: encodeBase64(joinBytes(nonce, gcm(kek, nonce).encrypt(wrapped))),
    iterations,
  };
}
