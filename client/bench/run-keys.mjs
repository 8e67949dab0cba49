// Prints the key engine's figures in Node, in headless Chromium and inside
// the host's own WebKitGTK web view (when the automation build and a display
// are there) side by side, and a pairing through the real service in Node.
// No figure passes or fails anything.
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { fileURLToPath, pathToFileURL } from "node:url";
import { bundle, runInChromium } from "../test/browser/chromium.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const client = resolve(here, "..");

async function inNode(entry, name) {
  const script = await bundle(entry, { resolveDir: client, platform: "node" });
  // Beside client/ as the test fixture is, so that the bundle finds the
  // service binary where the fixture looks for it.
  const dir = mkdtempSync(join(client, ".bench-"));
  try {
    const file = join(dir, "bench.mjs");
    writeFileSync(file, script);
    const module = await import(pathToFileURL(file).href);
    return await module[name]((step) => console.log(`  node: ${step}`));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

async function inChromium() {
  const script = await bundle(
    `import { runKeysBench } from "./bench/keys-bench.ts";
     window.__done = runKeysBench((step) => console.log("chromium: " + step));`,
    { resolveDir: client },
  );
  return runInChromium(script, {
    onConsole: (text) => console.log(`  ${text}`),
    onPageError: (error) => console.log(`  page error: ${error.message}`),
  });
}

// The product's engine: the host's automation build, driven by WebDriver,
// runs the same bench in the Client's own page.
async function inWebKit() {
  const bin = process.env.VEMTRA_BIN_DIR ?? resolve(client, "../build/bin");
  if (!process.env.DISPLAY || !existsSync(join(bin, "vemtra-automation"))) {
    console.log("  webkit: skipped (needs a display and build/bin/vemtra-automation)");
    return null;
  }
  const script = await bundle(
    `import { runKeysBench } from "./bench/keys-bench.ts";
     const state = (window.__bench = { log: [] });
     runKeysBench((step) => state.log.push(step)).then(
       (result) => { state.result = result; },
       (error) => { state.error = String(error?.stack ?? error); });`,
    { resolveDir: client },
  );
  const { Host } = await import(pathToFileURL(resolve(client, "../host/tests/integration/lib/host.mjs")).href);
  const host = await Host.start();
  try {
    await host.session.execute(script);
    for (let shown = 0; ; await sleep(1000)) {
      const state = await host.session.execute(() => window.__bench);
      for (const step of state.log.slice(shown)) console.log(`  webkit: ${step}`);
      shown = state.log.length;
      if (state.error) throw new Error(state.error);
      if (state.result) return state.result;
    }
  } finally {
    await host.stop();
  }
}

console.log("measuring (this takes a few minutes)");
const node = await inNode('export { runKeysBench } from "./bench/keys-bench.ts";', "runKeysBench");
const pairing = await inNode('export { runPairingBench } from "./bench/keys-pairing.ts";', "runPairingBench");
const chromium = await inChromium();
const webkit = await inWebKit();

const fmt = (n, digits = 1) => (Number.isFinite(n) ? n.toFixed(digits) : "n/a");
const cell = (text) => text.padEnd(26);
const engines = [node, chromium, webkit].filter(Boolean);
const names = [`Node ${process.versions.node}`, "Chromium (headless)", "WebKitGTK (the host)"];
const row = (label, key) =>
  console.log(
    `  ${label.padEnd(58)}${engines.map((f) => cell(key in f ? `${fmt(f[key])} ms` : "not measured")).join("")}`,
  );

console.log(`\n  ${"".padEnd(58)}${names.slice(0, engines.length).map(cell).join("")}`);
console.log("team keys, 20 teams x 5 keys (goal: steady state <= 5 ms)");
row("open all 100 shares one after another", "teams.openAll");
row("first syncTeams after readiness (opens them, cached)", "teams.first");
row("  longest event-loop stall during it", "teams.first.stall");
row("steady-state syncTeams, nothing new listed (median)", "teams.steady");
row("  longest event-loop stall during 30 of them", "teams.steady.stall");
console.log("engine operations, in-memory service (goal: stalls <= 50 ms)");
row("first device: new key, identity, registration", "first.ms");
row("  longest stall", "first.stall");
row("locked device: request with a new identity, longest stall", "locked.stall");
row("claim to both codes shown, longest stall", "pair.code.stall");
row("approveIncoming to requester ready (1.5 s polls)", "pair.approve.ms");
row("  longest stall", "pair.approve.stall");
row("start over, longest stall", "reset.stall");
console.log(`pairing through the real service on loopback, Node (goal: <= 1500 ms poll + box costs)`);
console.log(
  `  sealPairKey ${fmt(pairing["box.seal"])} ms, openPairKey ${fmt(pairing["box.open"])} ms (medians of 7 warm calls)`,
);
console.log(`  approveIncoming call (seal + HTTP), median of 3: ${fmt(pairing["pair.approveCall.median"])} ms`);
console.log(
  `  approveIncoming to requester "ready": median ${fmt(pairing["pair.total.median"])} ms, worst ${fmt(pairing["pair.total.worst"])} ms`,
);
