// Copied pictures through a signed-in host (an automation build in a desktop
// of its own, against the stand-in service): copy → file clip on the
// service, median of 10 copies of a 1 MB and of a 10 MB PNG, and the memory
// growth of the web process (and, beside it, of the network process, which
// keeps the page's Blobs) while a picture just under the 32 MiB limit is
// sent, and while a plain file of the same size picked in the composer is.
// Figures only.
import { randomBytes } from "node:crypto";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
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
  // VEMTRA_BENCH_PICTURE_COPIES=0 measures the memory alone.
  for (const size of COPIES > 0 ? [1 * MB, 10 * MB] : []) {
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
  const picture = largest.length / (1024 * 1024);

  /** Rss in KiB of the host's web process and of its network process. */
  async function engineRss() {
    const { rows } = await treeMemory(device.host.pid);
    const of = (name) => rows.filter((r) => r.name.startsWith(name)).reduce((sum, r) => sum + r.rss, 0);
    return { web: of("WebKitWebProces"), network: of("WebKitNetworkPr") };
  }

  /** Peak Rss growth (MiB) of the web and network processes over their baselines while `send()` runs. */
  async function growthWhile(send) {
    const baseline = await engineRss();
    const peak = { ...baseline };
    let sampling = true;
    const sampler = (async () => {
      while (sampling) {
        const now = await engineRss();
        peak.web = Math.max(peak.web, now.web);
        peak.network = Math.max(peak.network, now.network);
        await new Promise((done) => setTimeout(done, 25));
      }
    })();
    const took = await send();
    sampling = false;
    await sampler;
    return { web: (peak.web - baseline.web) / 1024, network: (peak.network - baseline.network) / 1024, took };
  }

  const report = (what, { web, network, took }) =>
    console.log(
      `    ${what}: web process ${web.toFixed(1)} MiB (${(web / picture).toFixed(2)}× the picture, ` +
        `goal ≤ 2×), network process ${network.toFixed(1)} MiB; peak Rss over the baseline; ` +
        `${took.toFixed(0)} ms; load ${loadavg()[0].toFixed(2)}`,
    );
  report(`sending a copied ${picture.toFixed(1)} MiB picture`, await growthWhile(() => copyToClip(largest)));

  // The same bytes as a file picked in the composer: the upload road alone,
  // without the picture's way from the clipboard into the page.
  const picked = join(device.home, "picked.png");
  await writeFile(picked, largest);
  await device.run(() => {
    const input = document.querySelector(".composer input[type=file]");
    input.hidden = false;
    input.id = "bench-pick";
  });
  const input = Object.values(
    await device.host.session.request("POST", "/element", { using: "css selector", value: "#bench-pick" }),
  )[0];
  const pickToClip = async () => {
    const before = await fileClips();
    const t0 = performance.now();
    await device.host.session.request("POST", `/element/${input}/value`, { text: picked });
    await waitFor(async () => (await fileClips()) > before, "the picked file's clip", 120_000, 20);
    return performance.now() - t0;
  };
  report("sending the same bytes picked as a file", await growthWhile(pickToClip));
} finally {
  await device?.stop();
  await service?.stop();
  await endOwned();
  await rm(shots, { recursive: true, force: true });
}
