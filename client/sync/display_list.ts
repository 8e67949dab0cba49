// Display records, kept per (record, ring) so that a sync pass costs in
// proportion to what changed: a record seen before under the same keys is not
// opened again, and a new ring re-opens only what it could change.
import { decryptForDisplay, envelopeKeyId, type DisplayRecord, type KeySet } from "../crypto";
import type { ClipRecord } from "../service";
import { compareClips, latestClip, type ClipMap, type StoreDelta } from "./store_steps";

export type ClipView = DisplayRecord<ClipRecord>;

interface Entry {
  /** The ring the view was last checked against. */
  ring: KeySet;
  readonly view: ClipView;
  /** The key the envelope names, read once: the content never changes. */
  readonly keyId: string | null;
}

/**
 * Whether a view made under `before` is exactly what `after` would make. A
 * plain record never depends on the ring; a readable envelope that names its
 * key reads the same while that key id maps to the same key. Locked records
 * and old envelopes that name no key are opened again.
 */
function stillValid(record: ClipRecord, entry: Entry, after: KeySet): boolean {
  const before = entry.ring;
  if (before === after || !record.encrypted) return true;
  if (entry.view.locked || entry.keyId === null) return false;
  const key = after.byId.get(entry.keyId);
  return key !== undefined && key.key === before.byId.get(entry.keyId)?.key;
}

export class DisplayCache {
  #entries = new WeakMap<ClipRecord, Entry>();
  /** Records opened since the cache was made; the benchmark reads it. */
  opened = 0;

  view(record: ClipRecord, ring: KeySet): ClipView {
    const entry = this.#entries.get(record);
    if (entry && stillValid(record, entry, ring)) {
      entry.ring = ring;
      return entry.view;
    }
    this.opened++;
    const view = decryptForDisplay(record, ring);
    const keyId = record.encrypted ? envelopeKeyId(record.content) : null;
    this.#entries.set(record, { ring, view, keyId });
    return view;
  }
}

export interface DisplayList {
  readonly clips: readonly ClipView[];
  readonly latest: ClipView | undefined;
}

/** Beyond this many changed records a full sort is cheaper than inserting each. */
const kInsertLimit = 64;

/** Every stored record as shown under `ring`, pinned first and then newest first. */
export function displayList(store: ClipMap, ring: KeySet, cache: DisplayCache): DisplayList {
  const clips: ClipView[] = [];
  for (const record of store.values()) clips.push(cache.view(record, ring));
  // Stable: clips that tie keep the store's order.
  clips.sort(compareClips);
  return { clips, latest: latestClip(clips) };
}

/**
 * The list `previous` (made under the same ring) after the store step
 * `delta`: the changed records are taken out and put back in place instead of
 * sorting everything, so the cost follows the change, not the store. The
 * result is the list a full sort gives; where a tie leaves the place to the
 * store's order, the list is sorted in full after all.
 */
export function updatedList(
  previous: DisplayList,
  delta: StoreDelta,
  store: ClipMap,
  ring: KeySet,
  cache: DisplayCache,
): DisplayList {
  if (delta.in.length > kInsertLimit) return displayList(store, ring, cache);
  const added = delta.in.map((record) => cache.view(record, ring));
  const clips = insertInPlace(previous.clips, delta.out, added);
  if (clips === undefined || clips.length !== store.size) return displayList(store, ring, cache);
  return { clips, latest: latestAfter(previous.latest, delta.out, added, clips) };
}

/** The list without the ids of `out` and with `added` in order, or undefined on a tie. */
function insertInPlace(
  list: readonly ClipView[],
  out: ReadonlySet<string>,
  added: readonly ClipView[],
): ClipView[] | undefined {
  const clips = out.size === 0 ? list.slice() : list.filter((clip) => !out.has(clip.id));
  for (const view of added) {
    let low = 0;
    let high = clips.length;
    while (low < high) {
      const middle = (low + high) >>> 1;
      if (compareClips(clips[middle] as ClipView, view) <= 0) low = middle + 1;
      else high = middle;
    }
    // Ties are ordered by the store's insertion order, which a search by time cannot see.
    const before = clips[low - 1];
    const after = clips[low];
    if ((before && compareClips(before, view) === 0) || (after && compareClips(after, view) === 0)) return undefined;
    clips.splice(low, 0, view);
  }
  return clips;
}

/** The newest clip after a change, scanning the whole list only when the old one left or a time ties. */
function latestAfter(
  previous: ClipView | undefined,
  out: ReadonlySet<string>,
  added: readonly ClipView[],
  clips: readonly ClipView[],
): ClipView | undefined {
  if (previous === undefined ? clips.length > added.length : out.has(previous.id)) return latestClip(clips);
  let held = previous;
  for (const view of added) {
    if (held === undefined || view.lastCopiedAt > held.lastCopiedAt) held = view;
    else if (view.lastCopiedAt === held.lastCopiedAt) return latestClip(clips);
  }
  return held;
}
