// The host's figures, printed from one run inside a desktop session (see
// bench/host.sh): idle CPU with the clipboard watcher running, memory next to
// a bare WebKitGTK page, time from exec to the first finished load, and
// save_append throughput next to raw bridge POSTs and to the same bodies
// posted where no host code reads them. Nothing here passes or fails on a
// figure.
import { spawn } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

import { Host, binDir, mainWindowOf, productBinary } from "../tests/integration/lib/host.mjs";
import { copyText, waitFor, windowInfo } from "../tests/integration/lib/desktop.mjs";
import { stopChild } from "../tests/integration/lib/procs.mjs";
import { clockTicks, cpuTicks, startedAtMs, treeMemory } from "./proc_stats.mjs";

const bareBinary = join(binDir, "vemtra-bench-bare-webview");
const barePage = join(import.meta.dirname, "bare_page.html");
const IDLE_SECONDS = Number(process.env.VEMTRA_BENCH_IDLE_SECONDS ?? 60);
const SETTLE_MS = 5000;
const CHUNK = 4 << 20;
const CHUNKS = 16;
const CLIPBOARD_SAMPLES = 10;

const mib = (kib) => `${(kib / 1024).toFixed(1)} MiB`;

function printMemory(label, m) {
  console.log(`${label}: PSS ${mib(m.pss)}, RSS ${mib(m.rss)} (summed over ${m.rows.length} processes)`);
  for (const r of m.rows) console.log(`    ${r.name.padEnd(16)} pid ${String(r.pid).padEnd(7)} PSS ${mib(r.pss).padStart(10)}  RSS ${mib(r.rss).padStart(10)}`);
}

async function barePageFigures() {
  const child = spawn(bareBinary, [barePage], { stdio: ["ignore", "pipe", "ignore"] });
  try {
    const loadedAt = await new Promise((resolve, reject) => {
      let out = "";
      child.on("exit", (code) => reject(new Error(`the bare page exited with ${code}`)));
      child.stdout.on("data", (c) => {
        out += c;
        const m = out.match(/load-finished (\d+)/);
        if (m) resolve(Number(m[1]));
      });
    });
    const startup = loadedAt - (await startedAtMs(child.pid));
    await sleep(SETTLE_MS);
    return { startup, memory: await treeMemory(child.pid) };
  } finally {
    child.removeAllListeners("exit");
    await stopChild(child);
  }
}

/** The product binary as a user starts it: memory with the Client loaded, then idle CPU. */
async function productFigures() {
  const home = await mkdtemp(join(tmpdir(), "vemtra-bench-home-"));
  const child = spawn(productBinary, [], {
    stdio: "ignore",
    env: { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, ".config") },
  });
  try {
    const main = await mainWindowOf(child.pid);
    await waitFor(async () => (await windowInfo(main)).mapState === "IsViewable", "the host's window");
    await sleep(SETTLE_MS);
    const memory = await treeMemory(child.pid);
    const before = await cpuTicks(child.pid);
    const t0 = process.hrtime.bigint();
    await sleep(IDLE_SECONDS * 1000);
    const after = await cpuTicks(child.pid);
    const seconds = Number(process.hrtime.bigint() - t0) / 1e9;
    const perProcess = [...after].map(([pid, { name, ticks }]) => ({
      pid,
      name,
      cpuSeconds: (ticks - (before.get(pid)?.ticks ?? 0)) / clockTicks,
    }));
    const cpuSeconds = perProcess.reduce((sum, p) => sum + p.cpuSeconds, 0);
    return { memory, idle: { seconds, cpuSeconds, percent: (100 * cpuSeconds) / seconds, perProcess } };
  } finally {
    await stopChild(child);
    await rm(home, { recursive: true, force: true });
  }
}

/** Time from an xclip write to the page's clipboard-text event, per sample. */
async function clipboardLatencies(host) {
  await host.page(() => {
    window.arrivals = [];
    window.vemtraHost.listen("clipboard-text", (text) => window.arrivals.push([text, performance.timeOrigin + performance.now()]));
  });
  const samples = [];
  for (let i = 0; i < CLIPBOARD_SAMPLES; i++) {
    const text = `latency sample ${i}`;
    const copiedAt = Date.now();
    await copyText(text);
    const arrival = await waitFor(async () => {
      const arrivals = await host.session.execute(() => window.arrivals);
      return arrivals.find(([t]) => t === text);
    }, "the clipboard event");
    samples.push(arrival[1] - copiedAt);
    // Land the next write at another point of the 400 ms poll.
    await sleep(137);
  }
  return samples.sort((a, b) => a - b);
}

/** The automation build: exec → first load finished, and bridge throughput measured in the page. */
async function automationFigures() {
  const host = await Host.start();
  try {
    const loadedAt = await host.session.execute(() => {
      const nav = performance.getEntriesByType("navigation")[0];
      return performance.timeOrigin + nav.loadEventEnd;
    });
    const startup = loadedAt - (await startedAtMs(host.pid));
    const throughput = await host.page(async (chunkSize, chunks) => {
      const chunk = new Uint8Array(chunkSize);
      for (let i = 0; i < chunkSize; i += 65536) crypto.getRandomValues(chunk.subarray(i, i + 65536));
      const h = window.vemtraHost;
      // A raw POST that the host answers without touching the disk: no x-path.
      const raw = async () => {
        const res = await fetch("vemtra-ipc://localhost/save_append", {
          method: "POST",
          headers: { "content-type": "application/octet-stream" },
          body: chunk,
        });
        if ((await res.text()) !== "missing x-path header") throw new Error(`unexpected answer ${res.status}`);
      };
      // The same body to the app scheme, whose handler never reads it: the
      // engine's own road from the page to the host process, which no host
      // command can make faster.
      const engine = async () => {
        await (await fetch("/engine-road", { method: "POST", body: chunk })).text();
      };
      const timed = async (post) => {
        const start = performance.now();
        for (let i = 0; i < chunks; i++) await post();
        return performance.now() - start;
      };
      // The first bodies also pay for the engine's first allocations.
      await raw();
      await engine();
      // Alternated, so that a burst of load elsewhere does not land on one of them alone.
      let rawMs = 0;
      let engineMs = 0;
      for (let round = 0; round < 2; round++) {
        rawMs += (await timed(raw)) / 2;
        engineMs += (await timed(engine)) / 2;
      }
      const path = await h.invoke("save_begin", { fileName: "bench.bin" });
      const saveStart = performance.now();
      for (let i = 0; i < chunks; i++) await h.saveAppend(path, chunk);
      const saveMs = performance.now() - saveStart;
      await h.invoke("save_finish", { path });
      return { rawMs, engineMs, saveMs };
    }, CHUNK, CHUNKS);
    const clipboardLatency = await clipboardLatencies(host);
    return { startup, throughput, clipboardLatency };
  } finally {
    await host.stop();
  }
}

const mibPerSecond = (ms) => ((CHUNK * CHUNKS) / (1 << 20) / (ms / 1000)).toFixed(0);

const bare = await barePageFigures();
const product = await productFigures();
const automation = await automationFigures();

const { idle } = product;
console.log(`idle CPU over ${idle.seconds.toFixed(1)} s (host + ${idle.perProcess.length - 1} child processes, watcher running): ` +
  `${idle.cpuSeconds.toFixed(2)} s CPU = ${idle.percent.toFixed(3)} % of one core (goal ≤ 0.2 %)`);
for (const p of idle.perProcess) console.log(`    ${p.name.padEnd(16)} pid ${String(p.pid).padEnd(7)} ${p.cpuSeconds.toFixed(2)} s`);
printMemory("memory, host with the Client loaded", product.memory);
printMemory("memory, bare WebKitGTK page", bare.memory);
console.log(`PSS ratio host / bare page: ${(product.memory.pss / bare.memory.pss).toFixed(2)} (goal ≤ 0.85)`);
console.log(`exec → first load finished: host ${automation.startup.toFixed(0)} ms (automation build, page's load event), ` +
  `bare page ${bare.startup.toFixed(0)} ms (load-changed)`);
const { rawMs, engineMs, saveMs } = automation.throughput;
const perChunk = (label, ms) =>
  console.log(`${label.padEnd(36)} ${CHUNKS} × 4 MiB: ${ms.toFixed(0)} ms, ${mibPerSecond(ms)} MiB/s (${(ms / CHUNKS).toFixed(1)} ms per chunk)`);
perChunk("POST to the app scheme (engine only)", engineMs);
perChunk("raw bridge POST", rawMs);
perChunk("save_append", saveMs);
console.log(`    load average at the end of the run: ${loadavg()[0].toFixed(2)}`);
const lat = automation.clipboardLatency;
console.log(`clipboard write → clipboard-text in the page, ${lat.length} samples: median ${lat[lat.length >> 1].toFixed(0)} ms, ` +
  `min ${lat[0].toFixed(0)} ms, max ${lat[lat.length - 1].toFixed(0)} ms (poll interval 400 ms)`);
