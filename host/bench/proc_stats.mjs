// Figures of a process tree from /proc: CPU time and memory of a program
// together with every process it started (WebKit's web and network
// processes, and any sandbox helper between them).
import { readFile } from "node:fs/promises";
import { execFileSync } from "node:child_process";

import { processTree } from "../tests/integration/lib/procs.mjs";

export const clockTicks = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));

/** CPU ticks (user + system) used so far by each process of the tree, by pid. */
export async function cpuTicks(root) {
  const byPid = new Map();
  for (const p of await processTree(root)) byPid.set(p.pid, { name: p.name, ticks: p.utime + p.stime });
  return byPid;
}

/** Rss and Pss in KiB of one process, from /proc/<pid>/smaps_rollup. */
async function memory(pid) {
  const text = await readFile(`/proc/${pid}/smaps_rollup`, "utf8");
  const field = (name) => Number(text.match(new RegExp(`^${name}:\\s+(\\d+) kB`, "m"))?.[1] ?? 0);
  return { rss: field("Rss"), pss: field("Pss") };
}

/** Per process and summed Rss/Pss (KiB) of the tree under `root`. */
export async function treeMemory(root) {
  const rows = [];
  for (const p of await processTree(root)) {
    try {
      rows.push({ pid: p.pid, name: p.name, ...(await memory(p.pid)) });
    } catch {
      // ended while we looked, or a kernel thread without mappings
    }
  }
  return {
    rows,
    rss: rows.reduce((s, r) => s + r.rss, 0),
    pss: rows.reduce((s, r) => s + r.pss, 0),
  };
}

/** Wall-clock time (Unix ms) at which `pid` was exec'd, in steps of one clock tick. */
export async function startedAtMs(pid) {
  const boot = Number((await readFile("/proc/stat", "utf8")).match(/^btime (\d+)$/m)[1]);
  const [self] = (await processTree(pid)).filter((p) => p.pid === pid);
  return boot * 1000 + (self.startTicks * 1000) / clockTicks;
}
