// Display records, kept per (record, ring) so that a sync pass costs in
// proportion to what changed: a record seen before under the same keys is not
// opened again, and a new ring re-opens only what it could change.
import { decryptForDisplay, envelopeKeyId, type DisplayRecord, type KeySet } from "../crypto";
import type { ClipRecord } from "../service";
import { compareClips, latestClip, type ClipMap } from "./store_steps";

export type ClipView = DisplayRecord<ClipRecord>;

interface Entry {
  readonly ring: KeySet;
  readonly view: ClipView;
}

/**
 * Whether a view made under `before` is exactly what `after` would make. A
 * plain record never depends on the ring; a readable envelope that names its
 * key reads the same while that key id maps to the same key. Locked records
 * and old envelopes that name no key are opened again.
 */
function stillValid(record: ClipRecord, view: ClipView, before: KeySet, after: KeySet): boolean {
  if (before === after || !record.encrypted) return true;
  if (view.locked) return false;
  const keyId = envelopeKeyId(record.content);
  if (keyId === null) return false;
  const key = after.byId.get(keyId);
  return key !== undefined && key.key === before.byId.get(keyId)?.key;
}

export class DisplayCache {
  #entries = new WeakMap<ClipRecord, Entry>();
  /** Records opened since the cache was made; the benchmark reads it. */
  opened = 0;

  view(record: ClipRecord, ring: KeySet): ClipView {
    const entry = this.#entries.get(record);
    if (entry && stillValid(record, entry.view, entry.ring, ring)) {
      if (entry.ring !== ring) this.#entries.set(record, { ring, view: entry.view });
      return entry.view;
    }
    this.opened++;
    const view = decryptForDisplay(record, ring);
    this.#entries.set(record, { ring, view });
    return view;
  }
}

export interface DisplayList {
  readonly clips: readonly ClipView[];
  readonly latest: ClipView | undefined;
}

/** Beyond this many changed records a full sort is cheaper than inserting each. */
const kInsertLimit = 64;

/**
 * Every stored record as shown under `ring`, pinned first and then newest
 * first. With the previous list (same ring, the store before this change), a
 * few changed records are taken out and put back in place instead of sorting
 * everything; the result is the same list a full sort gives.
 */
export function displayList(
  store: ClipMap,
  ring: KeySet,
  cache: DisplayCache,
  previous?: { readonly store: ClipMap; readonly ring: KeySet; readonly list: DisplayList },
): DisplayList {
  const changed = previous && previous.ring === ring ? changedRecords(previous.store, store) : undefined;
  if (previous && changed) {
    const clips = insertInPlace(previous.list.clips, changed, store, ring, cache);
    if (clips) return { clips, latest: latestClip(clips) };
  }
  const clips: ClipView[] = [];
  for (const record of store.values()) clips.push(cache.view(record, ring));
  // Stable: clips that tie keep the store's order.
  clips.sort(compareClips);
  return { clips, latest: latestClip(clips) };
}

interface Changes {
  /** Ids whose record is gone or replaced. */
  readonly out: ReadonlySet<string>;
  /** Records new or replaced. */
  readonly in: readonly ClipRecord[];
}

function changedRecords(before: ClipMap, after: ClipMap): Changes | undefined {
  const out = new Set<string>();
  const added: ClipRecord[] = [];
  for (const [id, record] of after) {
    const held = before.get(id);
    if (held === record) continue;
    if (held !== undefined) out.add(id);
    added.push(record);
    if (added.length > kInsertLimit) return undefined;
  }
  if (before.size - out.size + added.length !== after.size) {
    for (const id of before.keys()) if (!after.has(id)) out.add(id);
  }
  return { out, in: added };
}

/** The list with the changes put in place, or undefined when a tie makes the place uncertain. */
function insertInPlace(
  list: readonly ClipView[],
  changes: Changes,
  store: ClipMap,
  ring: KeySet,
  cache: DisplayCache,
): ClipView[] | undefined {
  const clips = changes.out.size === 0 ? [...list] : list.filter((clip) => !changes.out.has(clip.id));
  for (const record of changes.in) {
    const view = cache.view(record, ring);
    let low = 0;
    let high = clips.length;
    while (low < high) {
      const middle = (low + high) >>> 1;
      if (compareClips(clips[middle] as ClipView, view) <= 0) low = middle + 1;
      else high = middle;
    }
    // Ties are ordered by the store's insertion order, which a search by time cannot see.
    const before = clips[low - 1];
    if (
      (before && compareClips(before, view) === 0) ||
      (clips[low] && compareClips(clips[low] as ClipView, view) === 0)
    ) {
      return undefined;
    }
    clips.splice(low, 0, view);
  }
  return clips.length === store.size ? clips : undefined;
}
