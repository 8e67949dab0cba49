// Idle CPU of a signed-in host (an automation build in a desktop of its own,
// against the stand-in service): the main window shown at rest, then hidden
// in the tray, once against a service that does not wait (the Client ticks
// every 2 s, as before) and once against one that does. Figures only.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

import { waitFor } from "../tests/integration/lib/desktop.mjs";
import { endOwned } from "../tests/integration/lib/procs.mjs";
import { startService } from "../tests/integration/lib/service.mjs";
import { startDevices } from "../tests/e2e/lib/device.mjs";
import { signIn } from "../tests/e2e/lib/flows.mjs";
import { clockTicks, cpuTicks } from "./proc_stats.mjs";

const IDLE_SECONDS = Number(process.env.VEMTRA_BENCH_IDLE_SECONDS ?? 30);
const SETTLE_MS = 5000;

/** CPU of the host's process tree over `seconds`, as a percentage of one core. */
async function idleCpu(pid, seconds) {
  const before = await cpuTicks(pid);
  const t0 = process.hrtime.bigint();
  await sleep(seconds * 1000);
  const after = await cpuTicks(pid);
  const elapsed = Number(process.hrtime.bigint() - t0) / 1e9;
  const rows = [...after].map(([p, { name, ticks }]) => ({
    name,
    percent: (100 * (ticks - (before.get(p)?.ticks ?? 0))) / clockTicks / elapsed,
  }));
  const total = rows.reduce((sum, r) => sum + r.percent, 0);
  return `${total.toFixed(2)} % (${rows.map((r) => `${r.name} ${r.percent.toFixed(2)}`).join(", ")})`;
}

async function run(label, serviceArgs) {
  const shots = await mkdtemp(join(tmpdir(), "vemtra-bench-shots-"));
  let service;
  let device;
  try {
    service = await startService(serviceArgs);
    [device] = await startDevices(["A"], shots);
    await signIn(device, "Sign up", service.baseUrl, `idle${Date.now()}@example.com`, "correct horse battery");
    await sleep(SETTLE_MS);
    const shown = await idleCpu(device.host.pid, IDLE_SECONDS);
    // Clicked from the page: a WebDriver click waits for the window to draw
    // again, which a window hidden in the tray never does.
    await device.run(() => document.querySelector('[aria-label="Close to tray"]').click());
    await waitFor(() => device.run(() => document.visibilityState === "hidden"), "the window hidden in the tray");
    await sleep(SETTLE_MS);
    const hidden = await idleCpu(device.host.pid, IDLE_SECONDS);
    console.log(`idle CPU, signed in, ${label}, over ${IDLE_SECONDS} s each:`);
    console.log(`    main window shown:  ${shown}   (goal ≤ 1 %)`);
    console.log(`    hidden in the tray: ${hidden}   (goal ≤ 0.2 %)`);
  } finally {
    await device?.stop();
    await service?.stop();
    await endOwned();
    await rm(shots, { recursive: true, force: true });
  }
}

await run("service without waiting (2 s tick)", ["--no-wait"]);
await run("waiting change feed", []);
