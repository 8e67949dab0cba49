// Prints the ClipStore's display figures in Node side by side: the cost of a
// sync pass that changes nothing, one that brings one clip, and a key
// arriving, next to a full rebuild of every display record; and the heap of
// 5,000 records. No figure passes or fails anything.
import { importForNode } from "./lib/launch.mjs";

const { runSyncBench, heapWithRecords } = await importForNode(
  'export { runSyncBench, heapWithRecords } from "./bench/sync-bench.ts";',
);
const f = await runSyncBench((line) => console.log(`  ${line}`));
const ms = (v) => `${v.toFixed(3)} ms`;
console.log("ClipStore, 5,000 records of 1 KB (node, medians)");
console.log(`  full rebuild of every display record   ${ms(f.fullRebuildMs)}`);
console.log(
  `  pass with no change                     ${ms(f.noChangePassMs)}  (${(f.fullRebuildMs / f.noChangePassMs).toFixed(0)}× less; goal ≤ 1 ms)`,
);
console.log(
  `  pass with one new clip                  ${ms(f.oneNewClipPassMs)}  (${(f.fullRebuildMs / f.oneNewClipPassMs).toFixed(0)}× less; goal ≤ 2 ms)`,
);
console.log(
  `  a key arrives or goes                   ${ms(f.keyArrivesMs)}  (opened ${f.reopenedOnKey} of 5,000 again; ${f.lockedBefore} were locked)`,
);
const heap = await heapWithRecords();
console.log(
  `  heap with 5,000 records held            ${Number.isNaN(heap) ? "n/a (run node with --expose-gc)" : `${(heap / 1048576).toFixed(1)} MB above an empty store (goal ≤ 20 MB)`}`,
);
