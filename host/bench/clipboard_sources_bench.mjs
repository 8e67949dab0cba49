// Figures of one clipboard source (bench/wayland.sh runs it in each
// desktop): copy → `clipboard-text` in the page, median and p95 over 50
// copies, then the host's idle CPU over 60 s with the watcher running.
// Usage: node clipboard_sources_bench.mjs wayland|x11
import { readdir, readFile } from "node:fs/promises";
import { setTimeout as sleep } from "node:timers/promises";

import { Host } from "../tests/integration/lib/host.mjs";
import { copyText as x11Copy, waitFor } from "../tests/integration/lib/desktop.mjs";
import { wlCopy } from "../tests/wayland/lib.mjs";
import { clockTicks, cpuTicks } from "./proc_stats.mjs";

const COPIES = 50;
const IDLE_S = 60;
const source = process.argv[2];
const copy = source === "wayland" ? (t) => wlCopy(t) : (t) => x11Copy(t);

/** CPU ticks (user + system) of the host's watcher thread, "clipboard-watch". */
async function watcherTicks(pid) {
  for (const task of await readdir(`/proc/${pid}/task`)) {
    const comm = (await readFile(`/proc/${pid}/task/${task}/comm`, "utf8")).trim();
    if (comm !== "clipboard-watch") continue;
    // Fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    const stat = await readFile(`/proc/${pid}/task/${task}/stat`, "utf8");
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return Number(fields[11]) + Number(fields[12]);
  }
  throw new Error("no clipboard-watch thread");
}

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];

const host = await Host.start();
try {
  await host.page(async () => {
    window.arrivals = [];
    await window.vemtraHost.listen("clipboard-text", () => window.arrivals.push(Date.now()));
  });
  const latencies = [];
  for (let i = 0; i < COPIES; i++) {
    const started = Date.now();
    await copy(`bench copy ${i} ${started}`);
    await waitFor(async () => (await host.session.execute(() => window.arrivals.length)) > i, `copy ${i}`, 10_000, 20);
    latencies.push((await host.session.execute((n) => window.arrivals[n], i)) - started);
    // Apart from each other, as a person copies: no change falls into the last one's pause.
    await sleep(300);
  }
  latencies.sort((a, b) => a - b);

  await sleep(2000); // let the last report's work settle
  const before = await cpuTicks(host.pid);
  const watcherBefore = await watcherTicks(host.pid);
  await sleep(IDLE_S * 1000);
  const after = await cpuTicks(host.pid);
  const watcher = ((await watcherTicks(host.pid)) - watcherBefore) / clockTicks;
  const seconds = (pid) => ((after.get(pid)?.ticks ?? 0) - (before.get(pid)?.ticks ?? 0)) / clockTicks;
  let tree = 0;
  for (const pid of after.keys()) tree += seconds(pid);
  const own = seconds(host.pid);
  console.log(
    `${source.padEnd(7)} copy → clipboard-text: median ${percentile(latencies, 50)} ms, ` +
      `p95 ${percentile(latencies, 95)} ms (${COPIES} copies); idle CPU over ${IDLE_S} s: watcher thread ` +
      `${((100 * watcher) / IDLE_S).toFixed(3)} %, host ${((100 * own) / IDLE_S).toFixed(3)} %, ` +
      `with its web processes ${((100 * tree) / IDLE_S).toFixed(3)} %`,
  );
} finally {
  await host.stop();
}
