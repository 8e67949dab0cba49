// Copy on one computer → row on the other: two real hosts, each on its own
// display with its own keyring, paired through their screens against one
// real service (the set-up of the two-device tests). Prints the time from
// the approval on A to B holding the key, then the median and the 95th
// percentile over the copies and the load they were measured under, once
// against a service that does not wait and once against one that does.
// Nothing here passes or fails on a figure.
import { mkdtemp, rm } from "node:fs/promises";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

import { waitFor } from "../tests/integration/lib/desktop.mjs";
import { endOwned } from "../tests/integration/lib/procs.mjs";
import { startService } from "../tests/integration/lib/service.mjs";
import { startDevices } from "../tests/e2e/lib/device.mjs";
import { signUpAndPair } from "../tests/e2e/lib/flows.mjs";

const COPIES = Number(process.env.VEMTRA_BENCH_COPIES ?? 20);
// Without waiting, the receiving device reads the change feed every 2 s:
// copies land at random points of that tick, as a user's do.
const TICK_MS = 2000;

/** Records, in the page, when each row text first shows (the page's clock is this machine's). */
function watchRows() {
  window.benchSeen = new Map();
  const look = () => {
    for (const text of document.querySelectorAll(".clip-row .text")) {
      if (!window.benchSeen.has(text.textContent)) window.benchSeen.set(text.textContent, Date.now());
    }
  };
  new MutationObserver(look).observe(document.body, { subtree: true, childList: true, characterData: true });
  look();
}

/** In A's page: when the approve button is clicked. */
function watchApproval() {
  document.addEventListener(
    "click",
    (event) => {
      const button = event.target.closest?.("button");
      if (button?.textContent.trim().startsWith("It matches, approve")) window.benchApprovedAt ??= Date.now();
    },
    true,
  );
}

/** In B's page: when the pairing banner goes, which it does as the key arrives. */
function watchReady() {
  const look = () => {
    if (!document.querySelector(".pairing-banner")) window.benchReadyAt ??= Date.now();
  };
  new MutationObserver(look).observe(document.body, { subtree: true, childList: true });
}

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];

/** One run: a fresh service (started with `serviceArgs`), two devices paired, COPIES copies timed. */
async function run(label, serviceArgs) {
  const shots = await mkdtemp(join(tmpdir(), "vemtra-bench-shots-"));
  let service;
  const devices = [];
  try {
    service = await startService(serviceArgs);
    const [a, b] = await startDevices(["A", "B"], shots);
    devices.push(a, b);
    await signUpAndPair(a, b, {
      baseUrl: service.baseUrl,
      email: `bench${Date.now()}@example.com`,
      password: "correct horse battery",
      beforeApprove: () => Promise.all([a.run(watchApproval), b.run(watchReady)]),
    });
    const approvedAt = await a.run(() => window.benchApprovedAt);
    const readyAt = await waitFor(() => b.run(() => window.benchReadyAt ?? null), "B ready");
    console.log(`approve on A → "ready" on B, ${label}: ${readyAt - approvedAt} ms (one pairing; sealing and opening the box included)`);
    await b.run(watchRows);

    const latencies = [];
    const loadBefore = loadavg()[0];
    for (let i = 0; i < COPIES; i++) {
      await sleep(Math.random() * TICK_MS);
      const text = `latency ${i} ${Date.now()}`;
      const copiedAt = Date.now();
      await a.copy(text);
      const seenAt = await waitFor(
        () => b.run((wanted) => window.benchSeen.get(wanted) ?? null, text),
        `copy ${i} on B`,
        30_000,
        100,
      );
      latencies.push(seenAt - copiedAt);
    }
    const sorted = latencies.toSorted((x, y) => x - y);
    console.log(
      `copy on A → row on B, ${label}, ${COPIES} copies: median ${quantile(sorted, 0.5)} ms, ` +
        `p95 ${quantile(sorted, 0.95)} ms, max ${sorted.at(-1)} ms; ` +
        `load average ${loadBefore.toFixed(2)} before, ${loadavg()[0].toFixed(2)} after`,
    );
  } finally {
    await Promise.allSettled(devices.map((d) => d.stop()));
    await service?.stop();
    await endOwned();
    await rm(shots, { recursive: true, force: true });
  }
}

// The same copies against a service that does not wait (the Client falls
// back to its 2 s tick, as before) and one that does (goal: median ≤ 250 ms,
// p95 ≤ 500 ms).
await run("service without waiting (2 s tick)", ["--no-wait"]);
await run("waiting change feed", []);
