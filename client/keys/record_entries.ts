// How a key record too long for one credential-store entry is spread over
// several. Pure.
//
// The credential store takes at most 2,560 bytes of UTF-16 per value, and a
// record keeps every earlier key, so after a few dozen key changes it no
// longer fits. The first entry stays a whole record (the current key, the
// newest earlier keys and every other member) with `more`, the number of
// continuation entries; those hold the oldest earlier keys, as JSON lists,
// oldest first. A reader that knows nothing of `more` still finds the current
// key in the first entry.

/** UTF-16 code units of one stored value. */
export const kEntryLimit = 1_280;

export interface RecordEntries {
  readonly head: string;
  /** Continuation entries 1, 2, …: JSON lists of key texts. */
  readonly parts: readonly string[];
}

type RecordObject = { previous?: unknown; more?: unknown } & Record<string, unknown>;

function recordObject(text: string): RecordObject | null {
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as RecordObject) : null;
  } catch {
    return null;
  }
}

function keyTexts(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === "string") : [];
}

function listOf(text: string | null): string[] {
  if (text === null) return [];
  try {
    return keyTexts(JSON.parse(text));
  } catch {
    return [];
  }
}

/** `keys` packed in order into JSON lists of at most `limit` characters each. */
function packed(keys: readonly string[], limit: number): string[] {
  const parts: string[] = [];
  let current: string[] = [];
  for (const key of keys) {
    if (JSON.stringify([...current, key]).length > limit && current.length > 0) {
      parts.push(JSON.stringify(current));
      current = [];
    }
    if (JSON.stringify([key]).length > limit) throw new Error("A stored key is longer than a credential entry");
    current.push(key);
  }
  if (current.length > 0) parts.push(JSON.stringify(current));
  return parts;
}

/**
 * The entries that store `text`: the text alone when it fits, otherwise a
 * head that keeps as many of the newest earlier keys as fit and parts with
 * the rest. A text that is not a record with `previous` is left whole (the
 * store then refuses it with its own error).
 */
export function splitRecord(text: string, limit = kEntryLimit): RecordEntries {
  const record = text.length > limit ? recordObject(text) : null;
  if (!record || !Array.isArray(record.previous)) return { head: text, parts: [] };
  const previous = keyTexts(record.previous);
  for (let kept = previous.length; kept >= 0; kept--) {
    const parts = packed(previous.slice(0, previous.length - kept), limit);
    const head = JSON.stringify({ ...record, previous: previous.slice(previous.length - kept), more: parts.length });
    if (head.length <= limit) return { head, parts };
  }
  throw new Error("The key record is too long for the credential store even without its earlier keys");
}

/** How many continuation entries the head names; 0 for a record stored whole. */
export function partCount(head: string): number {
  const more = recordObject(head)?.more;
  return typeof more === "number" && Number.isInteger(more) && more > 0 ? Math.min(more, 1_000) : 0;
}

/**
 * The whole record again: the parts' keys, then the head's, without repeats
 * and without the current key; `more` dropped. A missing or damaged part only
 * loses its own keys.
 */
export function joinRecord(head: string, parts: readonly (string | null)[]): string {
  const record = recordObject(head);
  if (!record || partCount(head) === 0) return head;
  const older = parts.flatMap(listOf);
  const previous = [...new Set([...older, ...keyTexts(record.previous)])].filter((key) => key !== record["key"]);
  const whole: RecordObject = { ...record, previous };
  delete whole.more;
  return JSON.stringify(whole);
}
