// The four ways the store of clip records changes, and the display order.
// The store is one map the ClipStore owns and changes in place: copying
// thousands of records for every clip that arrives would make a sync pass
// cost the size of the history. Each step answers what it changed, so the
// display list can be mended instead of rebuilt.
import { isTombstone, type ChangeEntry, type ClipRecord } from "../service";

/** Clip id → the service's record as last received, in insertion order. */
export type ClipMap = ReadonlyMap<string, ClipRecord>;

/** What one step did to the store. */
export interface StoreDelta {
  /** Ids whose earlier record left the store (removed or replaced). */
  readonly out: ReadonlySet<string>;
  /** Records that are in the store now and were not before the step. */
  readonly in: readonly ClipRecord[];
}

export function isNoChange(delta: StoreDelta): boolean {
  return delta.out.size === 0 && delta.in.length === 0;
}

/** A store holding every record in the order given, revisions unchecked. */
export function resetStore(records: readonly ClipRecord[]): Map<string, ClipRecord> {
  return new Map(records.map((record) => [record.id, record]));
}

/**
 * Applies a change page in order: a tombstone always deletes; any other
 * entry is kept when it is new or its `rev` is not lower than the stored
 * one's (equal replaces, so optimistic changes can be written back). A
 * replaced record keeps its place; a new one is appended.
 */
export function applyChanges(store: Map<string, ClipRecord>, entries: readonly ChangeEntry[]): StoreDelta {
  // The record each touched id held before this step.
  const before = new Map<string, ClipRecord | undefined>();
  for (const entry of entries) {
    const held = store.get(entry.id);
    if (isTombstone(entry)) {
      if (held === undefined) continue;
      if (!before.has(entry.id)) before.set(entry.id, held);
      store.delete(entry.id);
      continue;
    }
    if (held !== undefined && (entry.rev < held.rev || entry === held)) continue;
    if (!before.has(entry.id)) before.set(entry.id, held);
    store.set(entry.id, entry);
  }
  const out = new Set<string>();
  const added: ClipRecord[] = [];
  for (const [id, held] of before) {
    const now = store.get(id);
    if (now === held) continue;
    if (held !== undefined) out.add(id);
    if (now !== undefined) added.push(now);
  }
  return { out, in: added };
}

export function upsertRecord(store: Map<string, ClipRecord>, record: ClipRecord): StoreDelta {
  return applyChanges(store, [record]);
}

export function removeRecord(store: Map<string, ClipRecord>, id: string): StoreDelta {
  // A tombstone deletes whatever its rev.
  return applyChanges(store, [{ id, deleted: true, rev: 0 }]);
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
