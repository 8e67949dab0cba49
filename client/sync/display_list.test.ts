import { expect, test } from "vitest";
import type { ChangeEntry } from "../service";
import { DisplayCache, displayList, updatedList, type DisplayList } from "./display_list";
import { applyChanges, resetStore } from "./store_steps";
import { clipRecord, newDataKey, ringOf, sealedRecord } from "./testing";

// A seeded generator, so a failure can be replayed.
function random(seed: number) {
  return () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;
}

test("mending the list after each step gives exactly the list a full sort gives", () => {
  const next = random(7);
  const ring = ringOf(newDataKey());
  // Few distinct times, so ties (settled by the store's order) are frequent.
  const stamp = () => `2026-01-01T00:00:${String(Math.floor(next() * 20)).padStart(2, "0")}.000Z`;
  const store = resetStore(Array.from({ length: 40 }, (_, i) => clipRecord({ id: `r${i}`, lastCopiedAt: stamp() })));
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
    list = updatedList(list, applyChanges(store, entries), store, ring, cache);
    const full = displayList(store, ring, new DisplayCache());
    expect(list.clips.map((c) => c.id)).toEqual(full.clips.map((c) => c.id));
    expect(list.latest?.id).toBe(full.latest?.id);
  }
});

test("one new clip is placed without opening any other record again", () => {
  const ring = ringOf(newDataKey());
  const store = resetStore(Array.from({ length: 50 }, (_, i) => clipRecord({ id: `r${i}`, rev: i + 1 })));
  const cache = new DisplayCache();
  const list = displayList(store, ring, cache);
  const opened = cache.opened;
  const newest = clipRecord({ id: "new", rev: 99, lastCopiedAt: "2027-01-01T00:00:00.000Z" });
  const mended = updatedList(list, applyChanges(store, [newest]), store, ring, cache);
  expect(cache.opened - opened).toBe(1);
  expect(mended.clips[0]?.id).toBe("new");
  expect(mended.latest?.id).toBe("new");
  // Untouched rows keep their view objects, so memoised rows do not redraw.
  expect(mended.clips.slice(1)).toEqual(list.clips);
  expect(mended.clips[1]).toBe(list.clips[0]);
});

test.each([
  // [ring before, ring after, records opened again, ids locked after]
  // Locked records are always tried again; readable ones under unchanged keys never.
  ["the same keys in a new ring", "a", "a", 2, "b1 b2"],
  ["a key arrives: only what it locked is opened", "a", "ab", 2, ""],
  ["a key goes: only what it opened is opened", "ab", "a", 2, "b1 b2"],
  ["every key goes: all sealed records", "ab", "", 4, "a1 a2 b1 b2"],
])("%s", (_name, before, after, reopened, locked) => {
  const keys = { a: newDataKey(), b: newDataKey() };
  const ring = (names: string) => ringOf(...[...names].map((n) => keys[n as "a" | "b"]));
  const store = resetStore([
    sealedRecord(keys.a, "text a1", { id: "a1" }),
    sealedRecord(keys.a, "text a2", { id: "a2" }),
    sealedRecord(keys.b, "text b1", { id: "b1" }),
    sealedRecord(keys.b, "text b2", { id: "b2" }),
    clipRecord({ id: "plain" }),
  ]);
  const cache = new DisplayCache();
  displayList(store, ring(before), cache);
  const opened = cache.opened;
  const list = displayList(store, ring(after), cache);
  expect(cache.opened - opened).toBe(reopened);
  expect(
    list.clips
      .filter((c) => c.locked)
      .map((c) => c.id)
      .sort()
      .join(" "),
  ).toBe(locked);
});
