// The four ways the store of clip records changes, and the display order.
// Pure: every step returns a new map and leaves its input alone.
import { isTombstone, type ChangeEntry, type ClipRecord } from "../service";

/** Clip id → the service's record as last received, in insertion order. */
export type ClipMap = ReadonlyMap<string, ClipRecord>;

export const kEmptyStore: ClipMap = new Map();

/** Empties the store and inserts every record in the order given, revisions unchecked. */
export function resetStore(records: readonly ClipRecord[]): ClipMap {
  return new Map(records.map((record) => [record.id, record]));
}

/**
 * Keeps the record when it is new or its `rev` is not lower than the stored
 * one's (equal replaces, so optimistic changes can be written back). A
 * replaced record keeps its place. Answers the same map when nothing changes.
 */
export function upsertRecord(store: ClipMap, record: ClipRecord): ClipMap {
  const held = store.get(record.id);
  if (held !== undefined && (record.rev < held.rev || record === held)) return store;
  return new Map(store).set(record.id, record);
}

export function removeRecord(store: ClipMap, id: string): ClipMap {
  if (!store.has(id)) return store;
  const next = new Map(store);
  next.delete(id);
  return next;
}

/** Applies a change page in order: a tombstone always deletes, anything else upserts. */
export function applyChanges(store: ClipMap, entries: readonly ChangeEntry[]): ClipMap {
  let next: Map<string, ClipRecord> | undefined;
  for (const entry of entries) {
    const current: ClipMap = next ?? store;
    if (isTombstone(entry)) {
      if (!current.has(entry.id)) continue;
      next ??= new Map(store);
      next.delete(entry.id);
      continue;
    }
    const held = current.get(entry.id);
    if (held !== undefined && entry.rev < held.rev) continue;
    next ??= new Map(store);
    next.set(entry.id, entry);
  }
  return next ?? store;
}

interface Orderable {
  readonly isPinned: boolean;
  readonly lastCopiedAt: string;
}

/**
 * Pinned first, then later `lastCopiedAt` first. Times are compared as text:
 * the service writes them all in one ISO-8601 form. The sort is stable, so
 * ties keep the store's order.
 */
export function compareClips(a: Orderable, b: Orderable): number {
  if (a.isPinned !== b.isPinned) return a.isPinned ? -1 : 1;
  if (a.lastCopiedAt === b.lastCopiedAt) return 0;
  return a.lastCopiedAt > b.lastCopiedAt ? -1 : 1;
}

export function clipOrder<T extends Orderable>(clips: readonly T[]): T[] {
  return [...clips].sort(compareClips);
}

/** The clip with the greatest `lastCopiedAt`; of equals, the first in display order. */
export function latestClip<T extends Orderable>(ordered: readonly T[]): T | undefined {
  let held: T | undefined;
  for (const clip of ordered) {
    if (held === undefined || clip.lastCopiedAt > held.lastCopiedAt) held = clip;
  }
  return held;
}
