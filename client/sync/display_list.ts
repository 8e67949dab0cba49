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

/** Every stored record as shown under `ring`, pinned first and then newest first. */
export function displayList(store: ClipMap, ring: KeySet, cache: DisplayCache): DisplayList {
  const clips: ClipView[] = [];
  for (const record of store.values()) clips.push(cache.view(record, ring));
  // Stable: clips that tie keep the store's order.
  clips.sort(compareClips);
  return { clips, latest: latestClip(clips) };
}
