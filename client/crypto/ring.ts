import { encodeBase64 } from "./base64";
import type { DataKey, KeySet } from "./data-key";
import { envelopeKeyId, openLegacyEnvelope, openNamedEnvelope, sealEnvelope } from "./envelope";
import type { FileCipher } from "./file";

export interface Opened {
  readonly plaintext: string;
  readonly dataKey: DataKey;
}

/** What a file clip's metadata envelope holds. `key` may be empty in old envelopes. */
export interface FileMeta {
  readonly name: string;
  readonly mime: string;
  readonly size: number;
  readonly nonce: string;
  readonly key: string;
}

/** Opens an envelope with whichever key of the ring it needs. */
export function openWithRing(keys: KeySet, text: string): Opened {
  const keyId = envelopeKeyId(text);
  if (keyId !== null) {
    const dataKey = keys.byId.get(keyId);
    if (!dataKey) throw new Error("No key for this clip");
    return { plaintext: openNamedEnvelope(dataKey, text), dataKey };
  }
  if (text.startsWith("e1:")) {
    // Old envelopes don't name their key: the first key that authenticates wins.
    for (const dataKey of keys.byId.values()) {
      try {
        return { plaintext: openLegacyEnvelope(dataKey, text), dataKey };
      } catch {
        // not this key; try the next
      }
    }
  }
  throw new Error("Can't decrypt this clip");
}

/** Seals a file's real name, type, size and cipher as its clip's `content`. */
export function fileMetaEnvelope(
  dataKey: DataKey,
  fileCipher: FileCipher,
  name: string,
  mime: string,
  size: number,
): string {
  return sealEnvelope(dataKey, { name, mime, size, nonce: fileCipher.nonce, key: encodeBase64(fileCipher.key) });
}

/**
 * The metadata object of a file clip. Metadata without a file key means the
 * body was sealed under the data key's own `enc`. Metadata missing any other
 * member is refused: the system never writes such envelopes.
 */
export function openFileMeta(keys: KeySet, text: string): FileMeta {
  const { plaintext, dataKey } = openWithRing(keys, text);
  const meta: unknown = JSON.parse(plaintext);
  if (typeof meta !== "object" || meta === null || Array.isArray(meta)) {
    throw new Error("File metadata is not an object");
  }
  const { name, mime, size, nonce, key } = meta as Record<string, unknown>;
  if (
    typeof name !== "string" ||
    typeof mime !== "string" ||
    typeof nonce !== "string" ||
    typeof size !== "number" ||
    !Number.isSafeInteger(size) ||
    size < 0 ||
    (key != null && typeof key !== "string")
  ) {
    throw new Error("File metadata is incomplete");
  }
  return { name, mime, size, nonce, key: typeof key === "string" && key !== "" ? key : encodeBase64(dataKey.enc) };
}
