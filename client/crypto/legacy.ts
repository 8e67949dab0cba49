import { defaultAesGcm } from "./aes-gcm";
import { decodeBase64, encodeBase64 } from "./base64";
import { encodeUtf8 } from "./bytes";
import { type DataKey, dataKeyFromText } from "./data-key";
import { defaultPbkdf2 } from "./pbkdf2";

/** The account key of an old account, wrapped under a passphrase. */
export interface LegacyKeyRecord {
  /** base64 PBKDF2 salt. */
  readonly salt: string;
  /** base64 of 12-byte nonce ‖ AES-256-GCM ciphertext ‖ tag. */
  readonly wrappedKey: string;
  readonly iterations: number;
}

export class PassphraseMismatch extends Error {
  override readonly name = "PassphraseMismatch";
  constructor() {
    super("That passphrase doesn't match");
  }
}

const NONCE_BYTES = 12;
const MIN_ITERATIONS = 100_000;
const MAX_ITERATIONS = 10_000_000;

/**
 * The account key behind an old passphrase record. A wrong passphrase and a
 * damaged record look the same from here and both give PassphraseMismatch.
 */
export async function unwrapLegacyKey(passphrase: string, record: LegacyKeyRecord): Promise<DataKey> {
  const salt = decodeBase64(record.salt);
  const wrapped = decodeBase64(record.wrappedKey);
  const { iterations } = record;
  // Outside these bounds the record is damaged, and a huge count would spin for hours.
  if (!Number.isInteger(iterations) || iterations < MIN_ITERATIONS || iterations > MAX_ITERATIONS) {
    throw new PassphraseMismatch();
  }
  // Composed and decomposed spellings of one passphrase must match; white space is kept.
  const password = encodeUtf8(passphrase.normalize("NFKC"));
  const kek = await defaultPbkdf2()(password, salt, iterations, 32);
  try {
    const raw = await defaultAesGcm().open(
      kek,
      wrapped.subarray(0, NONCE_BYTES),
      new Uint8Array(0),
      wrapped.subarray(NONCE_BYTES),
    );
    return dataKeyFromText(encodeBase64(raw));
  } catch {
    throw new PassphraseMismatch();
  }
}
