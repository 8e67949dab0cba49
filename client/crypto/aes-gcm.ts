import { gcm } from "@noble/ciphers/aes.js";

/**
 * AES-256-GCM with a 128-bit tag, output `ciphertext ‖ tag`. Two providers
 * give identical bytes: the platform's WebCrypto and a software fallback.
 */
export interface AesGcm {
  readonly kind: "platform" | "software";
  seal(key: Uint8Array, nonce: Uint8Array, aad: Uint8Array, data: Uint8Array): Promise<Uint8Array>;
  /** Raises when the tag does not verify. */
  open(key: Uint8Array, nonce: Uint8Array, aad: Uint8Array, data: Uint8Array): Promise<Uint8Array>;
}

// The DOM typings want ArrayBuffer-backed views; every view we pass is one.
type Bytes = Uint8Array<ArrayBuffer>;

export function platformAesGcm(subtle: SubtleCrypto): AesGcm {
  // One import per key for as long as the key bytes live: a 10 GB file has
  // some 2,500 chunks under the same key.
  const imported = new WeakMap<Uint8Array, Promise<CryptoKey>>();
  const keyFor = (key: Uint8Array): Promise<CryptoKey> => {
    let found = imported.get(key);
    if (!found) {
      found = subtle.importKey("raw", key as Bytes, "AES-GCM", false, ["encrypt", "decrypt"]);
      imported.set(key, found);
    }
    return found;
  };
  const params = (nonce: Uint8Array, aad: Uint8Array): AesGcmParams => ({
    name: "AES-GCM",
    iv: nonce as Bytes,
    additionalData: aad as Bytes,
    tagLength: 128,
  });
  return {
    kind: "platform",
    async seal(key, nonce, aad, data) {
      return new Uint8Array(await subtle.encrypt(params(nonce, aad), await keyFor(key), data as Bytes));
    },
    async open(key, nonce, aad, data) {
      return new Uint8Array(await subtle.decrypt(params(nonce, aad), await keyFor(key), data as Bytes));
    },
  };
}

export const softwareAesGcm: AesGcm = {
  kind: "software",
  seal: async (key, nonce, aad, data) => gcm(key, nonce, aad).encrypt(data),
  open: async (key, nonce, aad, data) => gcm(key, nonce, aad).decrypt(data),
};

let chosen: AesGcm | undefined;

/** The provider for this run, chosen once: WebCrypto when the engine offers it. */
export function defaultAesGcm(): AesGcm {
  chosen ??= globalThis.crypto?.subtle ? platformAesGcm(globalThis.crypto.subtle) : softwareAesGcm;
  return chosen;
}
