import { describe, expect, test } from "vitest";
import type { ChangeEntry, ClipRecord } from "../service";
import { applyChanges, clipOrder, latestClip, removeRecord, resetStore, upsertRecord } from "./store_steps";
import { clipRecord } from "./testing";

const ids = (store: ReadonlyMap<string, ClipRecord>) => [...store.values()].map((r) => `${r.id}@${r.rev}`);

describe("store steps", () => {
  const a = clipRecord({ id: "a", rev: 5 });
  const b = clipRecord({ id: "b", rev: 3 });

  // [name, entries, expected ids@rev in store order]
  const cases: [string, ChangeEntry[], string[]][] = [
    ["a lower rev is ignored", [{ ...a, rev: 4, content: "old" }], ["a@5", "b@3"]],
    ["an equal rev replaces in place", [{ ...a, content: "same rev" }], ["a@5", "b@3"]],
    ["a higher rev replaces in place, keeping the order", [{ ...a, rev: 9 }], ["a@9", "b@3"]],
    ["a new id is appended", [clipRecord({ id: "c", rev: 1 })], ["a@5", "b@3", "c@1"]],
    ["a tombstone removes whatever its rev", [{ id: "a", deleted: true, rev: 1 }], ["b@3"]],
    ["a tombstone for an unknown id changes nothing", [{ id: "zz", deleted: true, rev: 99 }], ["a@5", "b@3"]],
    [
      "entries apply in order",
      [
        { id: "b", deleted: true, rev: 4 },
        { ...b, rev: 5 },
      ],
      ["a@5", "b@5"],
    ],
  ];
  test.each(cases)("%s", (_name, entries, expected) => {
    const store = resetStore([a, b]);
    applyChanges(store, entries);
    expect(ids(store)).toEqual(expected);
  });

  // [name, entries, ids whose old record left, ids@rev of the records that came in]
  const deltas: [string, ChangeEntry[], string[], string[]][] = [
    ["nothing", [], [], []],
    ["a lower rev", [{ ...a, rev: 1 }], [], []],
    ["the very record already held", [a], [], []],
    ["a tombstone for an unknown id", [{ id: "zz", deleted: true, rev: 9 }], [], []],
    ["a replacement", [{ ...a, rev: 6 }], ["a"], ["a@6"]],
    ["a new id", [clipRecord({ id: "c", rev: 1 })], [], ["c@1"]],
    ["a removal", [{ id: "b", deleted: true, rev: 1 }], ["b"], []],
    [
      "a new id removed in the same page",
      [clipRecord({ id: "c", rev: 1 }), { id: "c", deleted: true, rev: 2 }],
      [],
      [],
    ],
    [
      "two revisions of one id: only the last comes in",
      [
        { ...a, rev: 6 },
        { ...a, rev: 7 },
      ],
      ["a"],
      ["a@7"],
    ],
    [
      "removed and put back",
      [
        { id: "b", deleted: true, rev: 4 },
        { ...b, rev: 5 },
      ],
      ["b"],
      ["b@5"],
    ],
  ];
  test.each(deltas)("what changed: %s", (_name, entries, out, added) => {
    const delta = applyChanges(resetStore([a, b]), entries);
    expect([...delta.out]).toEqual(out);
    expect(delta.in.map((r) => `${r.id}@${r.rev}`)).toEqual(added);
  });

  test("upsert and remove follow the same rules", () => {
    const store = resetStore([a, b]);
    // An equal rev really replaces the content (optimistic writes rely on it).
    upsertRecord(store, { ...a, isPinned: true });
    expect(store.get("a")?.isPinned).toBe(true);
    expect(removeRecord(store, "nope").out.size).toBe(0);
    expect([...removeRecord(store, "b").out]).toEqual(["b"]);
    expect(ids(store)).toEqual(["a@5"]);
  });

  test("reset keeps the page's order and does not compare revisions", () => {
    expect(ids(resetStore([b, { ...b, rev: 1 }]))).toEqual(["b@1"]);
  });
});

describe("display order and latest", () => {
  const t1 = "2026-01-01T10:00:00.000Z";
  const t2 = "2026-01-01T11:00:00.000Z";
  const cases: [string, Partial<ClipRecord>[], string[], string][] = [
    [
      "newest first",
      [
        { id: "old", lastCopiedAt: t1 },
        { id: "new", lastCopiedAt: t2 },
      ],
      ["new", "old"],
      "new",
    ],
    [
      "pinned before newer unpinned; latest is still the newest",
      [
        { id: "new", lastCopiedAt: t2 },
        { id: "pin", lastCopiedAt: t1, isPinned: true },
      ],
      ["pin", "new"],
      "new",
    ],
    [
      "a tie on time: the pinned one comes first and is latest",
      [
        { id: "plain", lastCopiedAt: t2 },
        { id: "pin", lastCopiedAt: t2, isPinned: true },
      ],
      ["pin", "plain"],
      "pin",
    ],
    [
      "a full tie keeps the store's order",
      [
        { id: "first", lastCopiedAt: t1 },
        { id: "second", lastCopiedAt: t1 },
      ],
      ["first", "second"],
      "first",
    ],
  ];
  test.each(cases)("%s", (_name, fields, order, latest) => {
    const ordered = clipOrder(fields.map((f) => clipRecord(f)));
    expect(ordered.map((c) => c.id)).toEqual(order);
    expect(latestClip(ordered)?.id).toBe(latest);
  });

  test("an empty list has no latest", () => {
    expect(latestClip([])).toBeUndefined();
  });
});
