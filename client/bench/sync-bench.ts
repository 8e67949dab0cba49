// ClipStore display costs with 5,000 records of 1 KB: a pass with no change,
// a pass with one new clip, a key arriving, next to a full rebuild of every
// display record; and the heap the records take.
import { encryptClipText, newDataKey, type DataKey, type KeySet } from "../crypto";
import type { ChangePage, ClipPage, ClipRecord, CreateClipBody } from "../service";
import { makeClipRecord } from "../service/testing";
import { ClipStore, type ClipService } from "../sync";
import { DisplayCache, displayList } from "../sync/display_list";
import { resetStore } from "../sync/store_steps";

const kRecords = 5_000;
const kLockedShare = 50;

function ringOf(...keys: DataKey[]): KeySet {
  return { account: keys[0] ?? null, teams: new Map(), byId: new Map(keys.map((k) => [k.keyId, k])) };
}

function record(key: DataKey, i: number): ClipRecord {
  const text = `clip ${i} `.padEnd(1024, "x");
  const stamp = new Date(Date.UTC(2026, 0, 1) + i * 1000).toISOString();
  return makeClipRecord({
    id: `id-${i}`,
    content: encryptClipText(key, text, "text").content,
    deviceSource: "mobile",
    isPinned: i % 97 === 0,
    createdAt: stamp,
    lastCopiedAt: stamp,
    rev: i + 1,
    encrypted: true,
  });
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] ?? NaN;
}

async function timed(runs: number, run: (i: number) => Promise<void> | void): Promise<number> {
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    await run(i);
    times.push(performance.now() - start);
  }
  return median(times);
}

export interface SyncFigures {
  readonly fullRebuildMs: number;
  readonly noChangePassMs: number;
  readonly oneNewClipPassMs: number;
  readonly keyArrivesMs: number;
  readonly reopenedOnKey: number;
  readonly lockedBefore: number;
}

/** Runs the display benchmark; `log` prints progress. */
export async function runSyncBench(log: (line: string) => void): Promise<SyncFigures> {
  const mine = newDataKey();
  const later = newDataKey();
  const records = Array.from({ length: kRecords }, (_, i) => record(i % kLockedShare === 0 ? later : mine, i));
  log(`${kRecords} records of 1 KB made`);

  const fullRebuildMs = await timed(5, () => {
    displayList(resetStore(records), ringOf(mine), new DisplayCache());
  });

  let rev = kRecords;
  const pages: ChangePage[] = [];
  const service: ClipService = {
    list: async (): Promise<ClipPage> => ({ clips: records, rev, pairings: [] }),
    changes: async (since) => pages.shift() ?? { changes: [], rev: since, hasMore: false, pairings: [] },
    create: async (body: CreateClipBody) => ({ clip: { ...record(mine, ++rev), content: body.content } }),
    setPinned: async () => undefined,
    remove: async () => undefined,
  };
  const store = new ClipStore({ client: service });
  store.setKeys({ ring: ringOf(mine), loading: false });
  store.setOwner("bench");
  await store.refresh();
  const lockedBefore = store.getSnapshot().clips.filter((c) => c.locked).length;

  const noChangePassMs = await timed(20, () => store.refresh());
  const newClips = Array.from({ length: 20 }, () => record(mine, ++rev));
  const oneNewClipPassMs = await timed(20, async (i) => {
    const clip = newClips[i] as ClipRecord;
    pages.push({ changes: [clip], rev: clip.rev, hasMore: false, pairings: [] });
    await store.refresh();
  });
  // The key arrives, goes (a new engine), arrives again: each change opens only what it can change.
  const rings = [ringOf(mine, later), ringOf(mine)];
  const opened = store.openedCount;
  const keyArrivesMs = await timed(6, (i) => store.setKeys({ ring: rings[i % 2] as KeySet, loading: false }));
  const reopenedOnKey = (store.openedCount - opened) / 6;
  store.dispose();
  return { fullRebuildMs, noChangePassMs, oneNewClipPassMs, keyArrivesMs, reopenedOnKey, lockedBefore };
}

/** Heap held by a store with the records, above an empty store (needs --expose-gc). */
export async function heapWithRecords(): Promise<number> {
  const gc = (globalThis as { gc?: () => void }).gc;
  if (!gc) return NaN;
  const key = newDataKey();
  const records = Array.from({ length: kRecords }, (_, i) => record(key, i));
  const service: ClipService = {
    list: async () => ({ clips: records, rev: kRecords, pairings: [] }),
    changes: async (since) => ({ changes: [], rev: since, hasMore: false, pairings: [] }),
    create: async () => undefined,
    setPinned: async () => undefined,
    remove: async () => undefined,
  };
  const empty = new ClipStore({ client: { ...service, list: async () => ({ clips: [], rev: 0, pairings: [] }) } });
  await empty.refresh();
  gc();
  const before = process.memoryUsage().heapUsed;
  const store = new ClipStore({ client: service });
  store.setKeys({ ring: ringOf(key), loading: false });
  await store.refresh();
  gc();
  const after = process.memoryUsage().heapUsed;
  // The records as received count too: in the Client they are the service's answer.
  return store.getSnapshot().clips.length === kRecords ? after - before : NaN;
}
