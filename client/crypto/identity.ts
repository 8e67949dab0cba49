import { decodeBase64, encodeBase64 } from "./base64";
import { secureRandom } from "./bytes";
import { type DataKey, rawKey } from "./data-key";
import { deriveBytes, LABELS } from "./derive";
import { x25519Public } from "./x25519";
import { XWING_PUBLIC_BYTES, xwingPublicKey } from "./xwing";

/** The two public keys behind a public key text. */
export interface PublicKeys {
  /** X-Wing encapsulation key: ML-KEM-768 key (1,184 bytes) ‖ X25519 key (32 bytes). */
  readonly kem: Uint8Array;
  /** X25519 public key. */
  readonly dh: Uint8Array;
}

/** An X-Wing key pair and an X25519 key pair. */
export interface Identity {
  /** The X-Wing decapsulation key, which is exactly its seed. */
  readonly kemSeed: Uint8Array;
  readonly dhSecret: Uint8Array;
  readonly public: PublicKeys;
}

export interface DhKeyPair {
  readonly secret: Uint8Array;
  readonly public: Uint8Array;
}

const SECRET_BYTES = 32;
const DH_PUBLIC_BYTES = 32;

export function makeIdentity(kemSeed: Uint8Array, dhSecret: Uint8Array): Identity {
  const seed = kemSeed.slice();
  const secret = dhSecret.slice();
  return Object.freeze({
    kemSeed: seed,
    dhSecret: secret,
    public: Object.freeze({ kem: xwingPublicKey(seed), dh: x25519Public(secret) }),
  });
}

export function newIdentity(): Identity {
  return makeIdentity(secureRandom(SECRET_BYTES), secureRandom(SECRET_BYTES));
}

export function newDhKeyPair(): DhKeyPair {
  const secret = secureRandom(SECRET_BYTES);
  return Object.freeze({ secret, public: x25519Public(secret) });
}

// X-Wing key generation is the costliest step of all, and the account identity
// is asked for at every registration and team synchronisation. Keyed by the
// DataKey object, so the identity goes when the key does.
const identities = new WeakMap<DataKey, Identity>();

/** The account identity a DataKey determines; the same on every device. */
export function identityForKey(dataKey: DataKey): Identity {
  let identity = identities.get(dataKey);
  if (!identity) {
    const raw = rawKey(dataKey);
    identity = makeIdentity(deriveBytes(raw, LABELS.identityKem, 32), deriveBytes(raw, LABELS.identityDh, 32));
    identities.set(dataKey, identity);
  }
  return identity;
}

export function identityDhPair(dataKey: DataKey): DhKeyPair {
  const identity = identityForKey(dataKey);
  return Object.freeze({ secret: identity.dhSecret, public: identity.public.dh });
}

/** base64(kem) "." base64(dh): always 1,669 characters. */
export function publicKeyText(publicKeys: PublicKeys): string {
  return `${encodeBase64(publicKeys.kem)}.${encodeBase64(publicKeys.dh)}`;
}

/** The public keys of a public key text; text after a second dot is ignored. */
export function parsePublicKey(text: string): PublicKeys {
  const [kemText = "", dhText = ""] = text.split(".", 2);
  const kem = decodeBase64(kemText);
  const dh = decodeBase64(dhText);
  if (kem.length !== XWING_PUBLIC_BYTES || dh.length !== DH_PUBLIC_BYTES) throw new Error("Invalid public key");
  return Object.freeze({ kem, dh });
}

/** Public keys given as a record or as their text. */
export function publicKeysOf(keys: PublicKeys | string): PublicKeys {
  return typeof keys === "string" ? parsePublicKey(keys) : keys;
}
