// Prints the key engine's figures in Node, in headless Chromium and inside
// the host's own WebKitGTK web view (when the automation build and a display
// are there) side by side, and a pairing through the real service in Node.
// No figure passes or fails anything.
import { inChromium, inNode, inWebKit } from "./lib/launch.mjs";

console.log("measuring (this takes a few minutes)");
// Beside client/, so that the bundle finds the service binary where the test fixture looks.
const node = await inNode("./bench/keys-bench.ts", "runKeysBench", { besideClient: true });
const pairing = await inNode("./bench/keys-pairing.ts", "runPairingBench", { besideClient: true });
const chromium = await inChromium("./bench/keys-bench.ts", "runKeysBench");
const webkit = await inWebKit("./bench/keys-bench.ts", "runKeysBench");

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
