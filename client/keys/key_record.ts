// This device's key record as the credential store keeps it. Pure.

/** Members in the order they are written. */
export interface KeyRecord {
  readonly v: 2;
  readonly userId: string;
  /** The current account key, as 44 characters of base64. */
  readonly key: string;
  /** Earlier account keys, oldest first, no duplicates, never `key`. */
  readonly previous: readonly string[];
  /**
   * The id of the account key whose migration of old clips has run on this
   * device; it runs once per account key. Absent in records of older versions.
   */
  readonly migrated?: string;
}

/**
 * The record in `text` when it belongs to `userId`; undefined for no text, text
 * that is not JSON, another user's record or one without a key. Also reads
 * the older form that named the key `dataKey`. Key texts are not checked here.
 */
export function parseKeyRecord(text: string | undefined | null, userId: string): KeyRecord | undefined {
  if (!text) return undefined;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return undefined;
  }
  if (typeof value !== "object" || value === null) return undefined;
  const stored = value as Record<string, unknown>;
  if (stored["userId"] !== userId) return undefined;
  const key = stored["key"] ?? stored["dataKey"];
  if (typeof key !== "string") return undefined;
  const previous = Array.isArray(stored["previous"])
    ? stored["previous"].filter((entry): entry is string => typeof entry === "string")
    : [];
  const migrated = stored["migrated"];
  return typeof migrated === "string" ? { v: 2, userId, key, previous, migrated } : { v: 2, userId, key, previous };
}

export function keyRecordText(record: KeyRecord): string {
  const { userId, key, previous, migrated } = record;
  return JSON.stringify(migrated ? { v: 2, userId, key, previous, migrated } : { v: 2, userId, key, previous });
}

/** `keys` in order without repeats and without `except`. */
function uniqueWithout(keys: readonly string[], except: string | undefined): string[] {
  return [...new Set(keys)].filter((key) => key !== except);
}

/** The record after adopting `key`: the old key joins `previous`. */
export function adoptedRecord(old: KeyRecord | undefined, userId: string, key: string): KeyRecord {
  const previous = old ? uniqueWithout([...old.previous, old.key], key) : [];
  return old?.migrated ? { v: 2, userId, key, previous, migrated: old.migrated } : { v: 2, userId, key, previous };
}

/**
 * The record after the account's key moved on: the stored key is kept as
 * `key` and also appended to `previous`, so that it stays readable whichever
 * key is adopted next.
 */
export function retiredRecord(record: KeyRecord): KeyRecord {
  return { ...record, previous: uniqueWithout([...record.previous, record.key], undefined) };
}
