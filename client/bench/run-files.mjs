// Figures of the file road inside the host's own WebKitGTK web view against
// the stand-in service's storage on loopback: upload against a bare PUT,
// the streamed save against raw save_append calls and the host's own
// download, the web process's memory during each, and the preview cache.
// Nothing passes or fails; the figures are printed side by side.
import { mkdtemp, open, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { fileURLToPath, pathToFileURL } from "node:url";
import { bundle } from "../test/browser/chromium.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const client = resolve(here, "..");
const lib = (name) => pathToFileURL(resolve(client, "../host/tests/integration/lib", name)).href;
const { Host } = await import(lib("host.mjs"));
const { processTree } = await import(lib("procs.mjs"));
const { account, nodeSide } = await import(lib("files.mjs"));

// VEMTRA_BENCH_SAVE_ONLY=1: one upload of 1 GiB and the save figures, nothing else.
const saveOnly = process.env.VEMTRA_BENCH_SAVE_ONLY === "1";
const MiB = 1024 * 1024;
const GiB = 1024 * MiB;
const PART = 8 * MiB;

async function rssOf(pid) {
  try {
    const status = await readFile(`/proc/${pid}/status`, "utf8");
    return Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? NaN) * 1024;
  } catch {
    return NaN;
  }
}

/** A file of `size` bytes of a repeating, not all-zero pattern. */
async function makeFile(path, size) {
  const block = Buffer.alloc(8 * MiB);
  for (let i = 0; i < block.length; i += 4) block.writeUInt32LE((i * 2654435761) >>> 0, i);
  const handle = await open(path, "w");
  for (let at = 0; at < size; at += block.length) await handle.write(block, 0, Math.min(block.length, size - at));
  await handle.close();
}

const side = await nodeSide();
const service = await side.startService({ args: ["--single-max", String(GiB), "--part-size", String(PART)] });
const dir = await mkdtemp(join(tmpdir(), "vemtra-files-bench-"));
const figures = {};
let baseline;
let host;

try {
  const me = await account(side, service, "bench-files@example.com");
  const session = { apiUrl: service.baseUrl, token: me.token, key: me.dataKey.key };
  host = await Host.start();
  const tree = await processTree(host.driver.child.pid);
  const web = tree.find((p) => p.name.startsWith("WebKitWebProces"));
  if (!web) throw new Error(`no web process among ${tree.map((p) => p.name)}`);
  const script = await bundle(`import * as bench from "./bench/files-bench.ts"; window.filesBench = bench;`, {
    resolveDir: client,
  });
  await host.session.execute(script);
  await host.session.execute(() => {
    const input = Object.assign(document.createElement("input"), { type: "file", id: "bench-file" });
    document.body.append(input);
  });
  baseline = await rssOf(web.pid);
  const input = await host.session.request("POST", "/element", { using: "css selector", value: "#bench-file" });
  const inputId = Object.values(input)[0];

  const pick = async (size) => {
    const path = join(dir, `source-${size}.bin`);
    await makeFile(path, size);
    await host.session.execute(() => (document.getElementById("bench-file").value = ""));
    await host.session.request("POST", `/element/${inputId}/value`, { text: path });
    return path;
  };

  /** Runs one bench step in the page, sampling the web process's memory until it answers. */
  const step = async (name, ...args) => {
    await host.session.execute(
      (n, a, s) => {
        window.__step = {};
        window.filesBench[n](s, ...a).then(
          (r) => (window.__step.result = r),
          (e) => (window.__step.error = `${e}\n${e?.stack ?? ""}`),
        );
      },
      name,
      args,
      session,
    );
    const before = await rssOf(web.pid);
    let peak = before;
    for (;;) {
      peak = Math.max(peak, await rssOf(web.pid));
      const state = await host.session.execute(() => window.__step);
      if (state.error) throw new Error(`${name}: ${state.error}`);
      if (state.result) {
        const figure = { ...state.result, before, peak, growth: peak - before, after: await rssOf(web.pid) };
        console.log(`  ${name}: ${JSON.stringify(figure)}`);
        return figure;
      }
      await sleep(50);
    }
  };
  // Lets the engine give back what the previous step let go of.
  const settle = () => sleep(1500);

  for (const size of saveOnly ? [GiB] : [256 * MiB, GiB]) {
    const path = await pick(size);
    await settle();
    figures[`upload.${size}`] = await step("upload");
    if (size === GiB) {
      if (!saveOnly) {
        await settle();
        figures.bare = await step("barePut");
      }
      await settle();
      figures.save = await step("save");
      await rm(figures.save.path, { force: true });
      await settle();
      figures.reads = await step("saveReads");
      await settle();
      figures.raw = await step("rawAppends", size);
      await rm(figures.raw.path, { force: true });
      const plainId = await service.admin("seed-plain-file", "bench-files@example.com", path);
      figures.plain = await step("plainDownload", plainId, size);
      await rm(figures.plain.path, { force: true });
    }
    await rm(path, { force: true });
  }

  if (!saveOnly) {
    await pick(100 * MiB);
    await step("upload");
    await settle();
    figures.previews = await step("previews", 10, 256 * MiB);
    await pick(500 * MiB);
    await step("upload");
    await settle();
    figures.preview500 = await step("previews", 1, GiB);
  }
} finally {
  // Whatever failed, even the host's start, leaves no service or files behind.
  try {
    await host?.stop();
  } finally {
    await service.stop();
    await rm(dir, { recursive: true, force: true });
  }
}

const mb = (bytes) => `${(bytes / MiB).toFixed(0)} MiB`;
const speed = (f) => `${f.mbPerS.toFixed(0)} MB/s`;
const busy = (f) =>
  Object.entries(f.stages)
    .map(([stage, ms]) => `${stage} ${(ms / 1000).toFixed(1)} s`)
    .join(", ");
const u256 = figures[`upload.${256 * MiB}`];
const u1g = figures[`upload.${GiB}`];
console.log(`\nfile road in WebKitGTK (the host), storage on loopback, parts of ${mb(PART)}`);
if (!saveOnly) {
  console.log(
    `  upload 1 GiB: uploadFile ${speed(u1g)}, bare XHR PUT ${speed(figures.bare)}, ratio ${(u1g.mbPerS / figures.bare.mbPerS).toFixed(2)}x (goal >= 0.6x)`,
  );
  console.log(`    busy time of its stages (workers overlap) over ${(u1g.ms / 1000).toFixed(1)} s: ${busy(u1g)}`);
  console.log(
    `  web process peak RSS growth during upload: 256 MiB file ${mb(u256.growth)}, 1 GiB file ${mb(u1g.growth)} (goal <= ${mb(3 * PART + 32 * MiB)})`,
  );
}
console.log(
  `  save 1 GiB: saveEncryptedFile ${speed(figures.save)}, raw save_append loop through the same transport ${speed(figures.raw)}, ratio ${(figures.save.mbPerS / figures.raw.mbPerS).toFixed(2)}x (goal >= 0.7x)`,
);
console.log(`    busy time of its stages over ${(figures.save.ms / 1000).toFixed(1)} s: ${busy(figures.save)}`);
console.log(
  `    its reads alone (the same ranged reads cut into chunks, nothing decrypted or written): ${speed(figures.reads)}`,
);
console.log(
  `  save 1 GiB against download_file of the plain bytes ${speed(figures.plain)}: ${(figures.save.mbPerS / figures.plain.mbPerS).toFixed(2)}x`,
);
console.log(`  web process peak RSS growth during the save: ${mb(figures.save.growth)}`);
if (!saveOnly) {
  console.log(
    `  ten 100 MiB previews under a 256 MiB budget: kept ${mb(figures.previews.keptBytes)}, web process RSS after them ${mb(figures.previews.after - baseline)} above the run's start`,
  );
  console.log(
    `  one 500 MiB preview: peak RSS growth ${mb(figures.preview500.growth)}, ${(figures.preview500.growth / (500 * MiB)).toFixed(2)}x the file (goal <= 1.2x)`,
  );
}
