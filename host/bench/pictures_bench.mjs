// Copied pictures through a signed-in host (an automation build in a desktop
// of its own, against the stand-in service): copy → file clip on the
// service, median of 10 copies of a 1 MB and of a 10 MB PNG, and the web
// process's memory growth while a picture just under the 32 MiB limit is
// sent. Figures only.
import { randomBytes } from "node:crypto";
import { mkdtemp, rm } from "node:fs/promises";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";

import { copyText, waitFor } from "../tests/integration/lib/desktop.mjs";
import { nodeSide } from "../tests/integration/lib/files.mjs";
import { encodePng } from "../tests/integration/lib/png.mjs";
import { endOwned } from "../tests/integration/lib/procs.mjs";
import { startService } from "../tests/integration/lib/service.mjs";
import { startDevices } from "../tests/e2e/lib/device.mjs";
import { signIn, waitReady } from "../tests/e2e/lib/flows.mjs";
import { treeMemory } from "./proc_stats.mjs";

const MB = 1_000_000;
const kLimit = 32 * 1024 * 1024;
const COPIES = Number(process.env.VEMTRA_BENCH_PICTURE_COPIES ?? 10);
const kWidth = 1024;

/** A PNG of random pixels (they barely compress) of about `bytes`, each one different. */
function pngOfAbout(bytes) {
  const height = Math.max(1, Math.floor(bytes / (kWidth * 4)));
  return encodePng({ width: kWidth, height, pixels: randomBytes(kWidth * height * 4), channels: 4 });
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

const shots = await mkdtemp(join(tmpdir(), "vemtra-bench-shots-"));
const email = `pictures${Date.now()}@example.com`;
const password = "correct horse battery";
let service;
let device;
try {
  const side = await nodeSide();
  service = await startService();
  [device] = await startDevices(["A"], shots);
  await signIn(device, "Sign up", service.baseUrl, email, password);
  await waitReady(device);
  const { token } = await new side.AuthClient(service.baseUrl).login({ email, password, deviceType: "mobile" });
  const other = new side.ServiceClient({ apiUrl: service.baseUrl, token });
  const fileClips = async () => (await other.list(200)).clips.filter((c) => c.file).length;

  /** Copies `png` and answers the milliseconds until its clip is on the service. */
  async function copyToClip(png) {
    const before = await fileClips();
    const t0 = performance.now();
    await copyText(png, "image/png", device.env);
    await waitFor(async () => (await fileClips()) > before, "the picture clip", 120_000, 20);
    return performance.now() - t0;
  }

  console.log(`pictures (load average ${loadavg().map((l) => l.toFixed(2)).join(" ")}):`);
  for (const size of [1 * MB, 10 * MB]) {
    const times = [];
    for (let i = 0; i < COPIES; i++) times.push(await copyToClip(pngOfAbout(size)));
    console.log(
      `    copy → file clip on the service, ${size / MB} MB PNG: median ${median(times).toFixed(0)} ms ` +
        `over ${COPIES} (min ${Math.min(...times).toFixed(0)}, max ${Math.max(...times).toFixed(0)})`,
    );
  }

  // Incompressible rows stay within a few bytes per 64 KiB of their raw size.
  const largest = pngOfAbout(kLimit - 64 * 1024);
  if (largest.length > kLimit) throw new Error(`the largest picture is ${largest.length} bytes, over the limit`);
  const webProcess = async () =>
    (await treeMemory(device.host.pid)).rows.filter((r) => r.name.startsWith("WebKitWebProces"));
  const rss = async () => (await webProcess()).reduce((sum, r) => sum + r.rss, 0);
  const baseline = await rss();
  let peak = baseline;
  let sampling = true;
  const sampler = (async () => {
    while (sampling) {
      peak = Math.max(peak, await rss());
      await new Promise((done) => setTimeout(done, 25));
    }
  })();
  const took = await copyToClip(largest);
  sampling = false;
  await sampler;
  const growth = (peak - baseline) / 1024;
  const picture = largest.length / (1024 * 1024);
  console.log(
    `    web process growth while sending a ${picture.toFixed(1)} MiB picture: ${growth.toFixed(1)} MiB ` +
      `(${(growth / picture).toFixed(2)}× the picture, goal ≤ 2×; peak Rss over the baseline; ${took.toFixed(0)} ms)`,
  );
} finally {
  await device?.stop();
  await service?.stop();
  await endOwned();
  await rm(shots, { recursive: true, force: true });
}
