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
const MiB = 1 << 20;
// Bytes per figure of the bridge, and the roads and body sizes measured.
const kTotal = 64 * MiB;
const kVariants = [
  { label: "POST to the app scheme (engine only)", road: "engine", size: 4 * MiB, inFlight: 1 },
  { label: "raw POST to the bridge scheme", road: "scheme", size: 4 * MiB, inFlight: 1 },
  { label: "raw POST to the bridge scheme", road: "scheme", size: MiB, inFlight: 1 },
  { label: "raw POST to the bridge scheme", road: "scheme", size: MiB / 4, inFlight: 1 },
  { label: "raw POST to the bridge scheme", road: "scheme", size: 4 * MiB, inFlight: 2 },
  { label: "raw POST to the bridge scheme", road: "scheme", size: MiB, inFlight: 4 },
  { label: "raw call through the transport", road: "transport", size: 4 * MiB, inFlight: 1 },
  { label: "raw call through the transport", road: "transport", size: MiB, inFlight: 1 },
];
// Only the bridge's figures: VEMTRA_BENCH_BRIDGE_ONLY=1.
const bridgeOnly = process.env.VEMTRA_BENCH_BRIDGE_ONLY === "1";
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
    const throughput = await bridgeFigures(host);
    const clipboardLatency = await clipboardLatencies(host);
    return { startup, throughput, clipboardLatency };
  } finally {
    await host.stop();
  }
}

/**
 * Posts `total` bytes from the page in bodies of `size`, `inFlight` at a time,
 * over one road; answers the milliseconds spent. Runs in the page.
 */
async function postFromPage({ road, size, inFlight }, total) {
  const h = window.vemtraHost;
  window.benchBytes ??= (() => {
    const bytes = new Uint8Array(4 << 20);
    for (let i = 0; i < bytes.length; i += 65536) crypto.getRandomValues(bytes.subarray(i, i + 65536));
    return bytes;
  })();
  const roads = {
    // The app scheme, whose handler never reads the body: the engine's own
    // road from the page to the host process, which no host command can make faster.
    engine: async (body) => {
      await (await fetch("/engine-road", { method: "POST", body })).text();
    },
    // A raw POST to the bridge scheme that the host answers without touching the disk: no x-path.
    scheme: async (body) => {
      const res = await fetch("vemtra-ipc://localhost/save_append", {
        method: "POST",
        headers: { "content-type": "application/octet-stream" },
        body,
      });
      if ((await res.text()) !== "missing x-path header") throw new Error(`unexpected answer ${res.status}`);
    },
    // The Client's transport (the bulk road where the host offers it),
    // answered without touching the disk: a path outside Downloads.
    transport: async (body) => {
      const answer = await h.saveAppend("/bench/not-in-downloads", body).then(String, String);
      if (!answer.startsWith("not a file in the Downloads folder")) throw new Error(`unexpected answer ${answer}`);
    },
  };
  const body = window.benchBytes.subarray(0, size);
  let left = total / size;
  const start = performance.now();
  const lane = async () => {
    while (left > 0) {
      left--;
      await roads[road](body);
    }
  };
  await Promise.all(Array.from({ length: inFlight }, lane));
  return performance.now() - start;
}

/** Saves `total` bytes in 4 MiB chunks over the bridge scheme or through the transport; answers ms. Runs in the page. */
async function saveFromPage(road, total) {
  const h = window.vemtraHost;
  const chunk = window.benchBytes;
  const overScheme = async (path, body) => {
    const res = await fetch("vemtra-ipc://localhost/save_append", {
      method: "POST",
      headers: { "content-type": "application/octet-stream", "x-path": h.encodeXPath(path) },
      body,
    });
    if (!res.ok) throw new Error(await res.text());
  };
  const append = road === "scheme" ? overScheme : h.saveAppend;
  const path = await h.invoke("save_begin", { fileName: "bench.bin" });
  const start = performance.now();
  for (let done = 0; done < total; done += chunk.length) await append(path, chunk);
  const spent = performance.now() - start;
  await h.invoke("save_finish", { path });
  return spent;
}

/** Bridge throughput measured in the page: each road and body size, then real saves. */
async function bridgeFigures(host) {
  // The first bodies also pay for the engine's first allocations.
  for (const v of kVariants) await host.page(postFromPage, { ...v, inFlight: 1 }, v.size);
  // Rounds alternate the variants, so that a burst of load elsewhere does not land on one of them alone.
  const ms = kVariants.map(() => 0);
  for (let round = 0; round < 2; round++) {
    for (const [i, v] of kVariants.entries()) ms[i] += (await host.page(postFromPage, v, kTotal)) / 2;
  }
  const saveSchemeMs = await host.page(saveFromPage, "scheme", kTotal);
  const saveMs = await host.page(saveFromPage, "transport", kTotal);
  return { ms, saveSchemeMs, saveMs };
}

const mibPerSecond = (ms) => (kTotal / MiB / (ms / 1000)).toFixed(0);
const sizeText = (bytes) => (bytes >= MiB ? `${bytes / MiB} MiB` : `${bytes >> 10} KiB`);
const bridgeLine = (label, size, inFlight, ms) =>
  console.log(`${label.padEnd(34)} ${sizeText(size).padStart(7)} × ${kTotal / size}, ${inFlight} at a time: ` +
    `${ms.toFixed(0)} ms, ${mibPerSecond(ms).padStart(4)} MiB/s (${(ms / (kTotal / size)).toFixed(1)} ms per body)`);
const printBridge = ({ ms, saveSchemeMs, saveMs }) => {
  console.log(`load average at the start: ${startLoad.toFixed(2)}`);
  for (const [i, v] of kVariants.entries()) bridgeLine(v.label, v.size, v.inFlight, ms[i]);
  bridgeLine("save_append over the bridge scheme", 4 * MiB, 1, saveSchemeMs);
  bridgeLine("save_append through the transport", 4 * MiB, 1, saveMs);
  console.log(`    load average at the end of the run: ${loadavg()[0].toFixed(2)}`);
};

const startLoad = loadavg()[0];
if (bridgeOnly) {
  const host = await Host.start();
  try {
    printBridge(await bridgeFigures(host));
  } finally {
    await host.stop();
  }
  process.exit(0);
}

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
printBridge(automation.throughput);
const lat = automation.clipboardLatency;
console.log(`clipboard write → clipboard-text in the page, ${lat.length} samples: median ${lat[lat.length >> 1].toFixed(0)} ms, ` +
  `min ${lat[0].toFixed(0)} ms, max ${lat[lat.length - 1].toFixed(0)} ms (X11 reports changes as events)`);
