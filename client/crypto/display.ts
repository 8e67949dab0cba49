import { decodeBase64 } from "./base64";
import type { KeySet } from "./data-key";
import { envelopeKeyId } from "./envelope";
import type { FileCipher } from "./file";
import { openFileMeta, openWithRing } from "./ring";

/** The kinds of clip, as the service stores them; kept as data for the service's body checks. */
export const kContentTypes = ["text", "link", "code", "image", "file"] as const;
export type ContentType = (typeof kContentTypes)[number];

/** A clip's file, as the service stores it. */
export interface FileInfo {
  readonly name: string;
  /** Bytes; for encrypted files the encrypted size sent at upload. */
  readonly size: number;
  readonly mime: string;
}

/** The members of a clip record that decryption reads and fills. */
export interface SealedClip {
  readonly content: string;
  readonly contentType: string;
  readonly encrypted: boolean;
  readonly file?: FileInfo | null;
}

/** A clip as shown on this device; never stored back. */
export type DisplayRecord<R extends SealedClip = SealedClip> = Omit<R, "contentType" | "file"> & {
  readonly contentType: R["contentType"] | ContentType;
  readonly file?: R["file"] | FileInfo;
  /** True when this device could not open the clip; `content` then explains why. */
  readonly locked?: true;
  readonly fileCipher?: FileCipher;
};

const IMAGE_TYPES = new Set(["image/png", "image/jpeg", "image/gif", "image/webp", "image/bmp"]);
const TEXT_KINDS = new Set<string>(["text", "link", "code"]);
const FILE_KEY_BYTES = 32;

function locked<R extends SealedClip>(record: R, content: string): DisplayRecord<R> {
  return { ...record, content, locked: true };
}

/**
 * The record as this device can show it. Never raises: whatever cannot be
 * opened becomes a locked record with a short explanation.
 */
export function decryptForDisplay<R extends SealedClip>(record: R, keys: KeySet): DisplayRecord<R> {
  if (!record.encrypted) return record;
  try {
    const keyId = envelopeKeyId(record.content);
    if (keys.byId.size === 0) return locked(record, "Encrypted clip");
    if (keyId !== null && !keys.byId.has(keyId)) {
      return locked(record, "Encrypted with a key this device doesn't have");
    }
    if (record.file) {
      const meta = openFileMeta(keys, record.content);
      const key = decodeBase64(meta.key);
      if (key.length !== FILE_KEY_BYTES) throw new Error("File keys are 32 bytes");
      return {
        ...record,
        content: meta.name,
        contentType: IMAGE_TYPES.has(meta.mime) ? "image" : "file",
        file: { name: meta.name, mime: meta.mime, size: meta.size },
        fileCipher: { key, nonce: meta.nonce },
      };
    }
    const { plaintext } = openWithRing(keys, record.content);
    if (keyId === null) return { ...record, content: plaintext };
    const payload: unknown = JSON.parse(plaintext);
    const { k, x } = (typeof payload === "object" && payload !== null ? payload : {}) as Record<string, unknown>;
    if (typeof x !== "string") throw new Error("Clip payload has no text");
    return {
      ...record,
      content: x,
      contentType: typeof k === "string" && TEXT_KINDS.has(k) ? (k as ContentType) : "text",
    };
  } catch {
    return locked(record, "Couldn't decrypt this clip");
  }
}
