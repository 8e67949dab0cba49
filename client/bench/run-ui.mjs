// The main window's rendering cost with 100, 1,000 and 5,000 clips, in
// headless Chromium and, when the automation build and a display are there,
// in the host's own WebKitGTK web view. Prints figures; nothing passes or fails.
import { existsSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { fileURLToPath, pathToFileURL } from "node:url";
import { build } from "esbuild";
import { runInChromium } from "../test/browser/chromium.mjs";

const client = resolve(dirname(fileURLToPath(import.meta.url)), "..");

/** One script with the style sheets injected as <style> elements. */
async function benchScript(finish) {
  const result = await build({
    stdin: {
      contents: `import { runUiBench } from "./bench/ui-bench.tsx";\n${finish}`,
      resolveDir: client,
      loader: "tsx",
      sourcefile: "entry.tsx",
    },
    bundle: true,
    format: "esm",
    target: "es2022",
    jsx: "automatic",
    jsxImportSource: "preact",
    write: false,
    logLevel: "warning",
    plugins: [
      {
        name: "inline-css",
        setup(b) {
          b.onLoad({ filter: /\.css$/ }, async (args) => {
            const { readFile } = await import("node:fs/promises");
            const css = await readFile(args.path, "utf8");
            return {
              contents: `const s = document.createElement("style"); s.textContent = ${JSON.stringify(css)}; document.head.appendChild(s);`,
              loader: "js",
            };
          });
        },
      },
    ],
  });
  return result.outputFiles[0].text;
}

// The capture path runs after the window figures, in the same page.
const kCaptureImport = 'import { runCaptureBench } from "./bench/capture-bench.ts";';

async function inChromium() {
  const script = await benchScript(
    `${kCaptureImport} window.__done = undefined; runUiBench((l) => console.log(l)).then(async (r) => { window.__done = { ...r, capture: await runCaptureBench((l) => console.log(l)) }; }, (e) => { window.__done = { error: String(e?.stack ?? e) }; });`,
  );
  // The page is the bench's own, so the window is sized by the bench's host element.
  return runInChromium(script, { onConsole: (text) => console.log(`  chromium: ${text}`) });
}

async function inWebKit() {
  const bin = process.env.VEMTRA_BIN_DIR ?? resolve(client, "../build/bin");
  if (!process.env.DISPLAY || !existsSync(join(bin, "vemtra-automation"))) {
    console.log("  webkit: skipped (needs a display and build/bin/vemtra-automation)");
    return null;
  }
  const script = await benchScript(
    `${kCaptureImport} const state = (window.__bench = { log: [] }); runUiBench((l) => state.log.push(l)).then(async (r) => { state.result = { ...r, capture: await runCaptureBench((l) => state.log.push(l)) }; }, (e) => { state.error = String(e?.stack ?? e); });`,
  );
  const { Host } = await import(pathToFileURL(resolve(client, "../host/tests/integration/lib/host.mjs")).href);
  const { treeMemory } = await import(pathToFileURL(resolve(client, "../host/bench/proc_stats.mjs")).href);
  const host = await Host.start();
  try {
    await sleep(2000);
    const idle = await treeMemory(host.pid);
    await host.session.execute(script);
    for (let shown = 0; ; await sleep(500)) {
      const state = await host.session.execute(() => window.__bench);
      for (const line of state.log.slice(shown)) console.log(`  webkit: ${line}`);
      shown = state.log.length;
      if (state.error) throw new Error(state.error);
      if (state.result) {
        await sleep(2000);
        const shown = await treeMemory(host.pid);
        const mib = (kib) => `${(kib / 1024).toFixed(1)} MiB`;
        console.log(
          `  webkit: PSS of the host and its web processes: idle ${mib(idle.pss)}, with 1,000 clips shown ${mib(shown.pss)}`,
        );
        return state.result;
      }
    }
  } finally {
    await host.stop();
  }
}

const chromium = await inChromium();
if (chromium.error) throw new Error(chromium.error);
let webkit = null;
try {
  webkit = await inWebKit();
} catch (error) {
  console.log(`  webkit: failed: ${error.message}`);
}
const engines = [
  ["Chromium (headless)", chromium],
  ["WebKitGTK (the host)", webkit],
].filter(([, r]) => r);
const fmt = (s) =>
  s ? `${s.median.toFixed(2)} / ${s.p95.toFixed(2)} ms${s.mean === undefined ? "" : ` (${s.mean.toFixed(2)})`}` : "n/a";
console.log(
  `\n  main window, median / p95 (mean) ${"".padEnd(15)}${engines.map(([name]) => name.padEnd(34)).join("")}`,
);
const rows = [
  ["key press moving the selection", "key", "goal ≤ 4 ms at 5,000"],
  ["  of it: a move that scrolls nothing", "still", ""],
  ["  of it: nothing to render", "floor", ""],
  ["  of it: highlight alone, no framework", "flip", ""],
  ["search keystroke", "search", "goal ≤ 16 ms at 5,000"],
  ["sync pass adding one clip", "sync", "goal ≤ 4 ms at 5,000"],
  ["first paint (one run)", "paint", ""],
];
for (const [label, key, goal] of rows) {
  for (const n of [100, 1000, 5000]) {
    const line = `  ${`${label}, ${n} clips`.padEnd(48)}${engines.map(([, r]) => fmt(r[`${key}.${n}`]).padEnd(34)).join("")}`;
    console.log(n === 5000 && goal ? `${line}${goal}` : line);
  }
}
const capture = (r) =>
  r.capture
    ? `${r.capture.median.toFixed(2)} / ${r.capture.p95.toFixed(2)} ms (mean ${r.capture.mean.toFixed(2)})`
    : "n/a";
console.log(
  `  ${"clipboard-text → create sent, 1 KB".padEnd(48)}${engines.map(([, r]) => capture(r).padEnd(34)).join("")}goal ≤ 3 ms`,
);
