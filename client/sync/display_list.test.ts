import { expect, test } from "vitest";
import type { ChangeEntry } from "../service";
import { DisplayCache, displayList, type DisplayList } from "./display_list";
import { applyChanges, resetStore, type ClipMap } from "./store_steps";
import { clipRecord, newDataKey, ringOf } from "./testing";

// A seeded generator, so a failure can be replayed.
function random(seed: number) {
  return () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;
}

test("placing changed records gives exactly the list a full sort gives", () => {
  const next = random(7);
  const ring = ringOf(newDataKey());
  const stamp = () => `2026-01-01T00:00:${String(Math.floor(next() * 20)).padStart(2, "0")}.000Z`;
  let store: ClipMap = resetStore(
    Array.from({ length: 40 }, (_, i) => clipRecord({ id: `r${i}`, lastCopiedAt: stamp() })),
  );
  const cache = new DisplayCache();
  let list: DisplayList = displayList(store, ring, cache);
  let rev = 100;
  for (let round = 0; round < 300; round++) {
    const entries: ChangeEntry[] = [];
    for (let k = Math.floor(next() * 4); k >= 0; k--) {
      const id = `r${Math.floor(next() * 60)}`;
      const roll = next();
      if (roll < 0.2) entries.push({ id, deleted: true, rev: ++rev });
      else entries.push(clipRecord({ id, rev: ++rev, lastCopiedAt: stamp(), isPinned: roll > 0.85 }));
    }
    const before = store;
    store = applyChanges(store, entries);
    list = displayList(store, ring, cache, { store: before, ring, list });
    const full = displayList(store, ring, new DisplayCache());
    expect(list.clips.map((c) => c.id)).toEqual(full.clips.map((c) => c.id));
    expect(list.latest?.id).toBe(full.latest?.id);
  }
});
