// The Outbox: texts waiting to become clips, and the record that keeps them
// in local storage between runs. The queue rules are pure; storage is passed in.
import { encodeHex, encodeUtf8, sha256 } from "../crypto";
import type { SendTarget } from "../service";

export interface OutboxItem {
  readonly content: string;
  readonly target: SendTarget;
}

export type Outbox = readonly OutboxItem[];

export const kOutboxKey = "vemtra.outbox";
export const kOutboxMax = 50;

/**
 * Whose texts these are: the account on its server, never the session, so a
 * new log-in of the same user takes over what an expired session left. The
 * record never holds the token or anything derived from it.
 */
export function outboxOwner(apiUrl: string, userId: string): string {
  return encodeHex(sha256(encodeUtf8(`${apiUrl.trim().replace(/\/+$/, "")}\n${userId}`)));
}

/**
 * Appends the item. An older item with the same text and the same target
 * gives way to it, so the text goes out once, at its newest position; the
 * oldest beyond 50 are dropped.
 */
export function enqueue(outbox: Outbox, item: OutboxItem): Outbox {
  const kept = outbox.filter((held) => held.content !== item.content || held.target !== item.target);
  kept.push(item);
  return kept.length > kOutboxMax ? kept.slice(kept.length - kOutboxMax) : kept;
}

/** The outbox without that very item (by identity: an equal newer item stays). */
export function withoutItem(outbox: Outbox, item: OutboxItem): Outbox {
  return outbox.filter((held) => held !== item);
}

export function outboxRecordText(owner: string, outbox: Outbox): string {
  return JSON.stringify({ owner, items: outbox.map(({ content, target }) => ({ content, target })) });
}

/** The stored items when the record is readable and belongs to `owner`; otherwise none. */
export function parseOutboxRecord(text: string | null | undefined, owner: string): Outbox {
  if (!text) return [];
  let record: unknown;
  try {
    record = JSON.parse(text);
  } catch {
    return [];
  }
  if (typeof record !== "object" || record === null) return [];
  const { owner: storedOwner, items } = record as Record<string, unknown>;
  if (storedOwner !== owner || !Array.isArray(items)) return [];
  return items.filter(isItem).slice(-kOutboxMax);
}

function isItem(value: unknown): value is OutboxItem {
  if (typeof value !== "object" || value === null) return false;
  const { content, target } = value as Record<string, unknown>;
  return (
    typeof content === "string" &&
    typeof target === "string" &&
    (target === "all" || target === "desktop" || target === "mobile" || target.startsWith("team:"))
  );
}

/** Where the record lives: the web view's local storage, or a test's map. */
export interface TextStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

/** Reads the owner's items; an unreadable storage counts as empty. */
export function loadOutbox(storage: TextStorage | undefined, owner: string): Outbox {
  try {
    return parseOutboxRecord(storage?.getItem(kOutboxKey), owner);
  } catch {
    return [];
  }
}

/**
 * Writes the record, or removes it when the outbox is empty. A storage that
 * fails (unavailable, full) leaves the items in memory for this run.
 */
export function storeOutbox(storage: TextStorage | undefined, owner: string, outbox: Outbox): void {
  try {
    if (outbox.length === 0) storage?.removeItem(kOutboxKey);
    else storage?.setItem(kOutboxKey, outboxRecordText(owner, outbox));
  } catch {
    // kept in memory only
  }
}
