// Where a Client bench runs: bundled for Node, in headless Chromium, or in
// the host's own WebKitGTK web view driven by WebDriver. Each runs a function
// `run(log)` that a bench module exports and answers its figures.
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { fileURLToPath, pathToFileURL } from "node:url";
import { bundle, runInChromium } from "../../test/browser/chromium.mjs";

export const client = resolve(dirname(fileURLToPath(import.meta.url)), "../..");

/**
 * Bundles `entry` (module source, resolved from client/) for Node and
 * imports it; the bundle file goes once loaded. With `besideClient` it lies
 * in client/ instead of the temporary folder, so that it finds what the test
 * fixtures find there (the service binary).
 */
export async function importForNode(entry, { besideClient = false } = {}) {
  const script = await bundle(entry, { resolveDir: client, platform: "node" });
  const dir = mkdtempSync(besideClient ? join(client, ".bench-") : join(tmpdir(), "vemtra-bench-"));
  try {
    const file = join(dir, "bench.mjs");
    writeFileSync(file, script);
    return await import(pathToFileURL(file).href);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** Runs `name(log)` from the bench module `path` (e.g. "./bench/keys-bench.ts") in Node. */
export async function inNode(path, name, options) {
  const module = await importForNode(`export { ${name} } from "${path}";`, options);
  return module[name]((step) => console.log(`  node: ${step}`));
}

/** The same in headless Chromium. */
export async function inChromium(path, name) {
  const script = await bundle(
    `import { ${name} } from "${path}";
     window.__done = ${name}((step) => console.log("chromium: " + step));`,
    { resolveDir: client },
  );
  return runInChromium(script, {
    onConsole: (text) => console.log(`  ${text}`),
    onPageError: (error) => console.log(`  page error: ${error.message}`),
  });
}

/**
 * The same in the product's engine: the host's automation build runs the
 * bench in the Client's own page. null, with a line saying so, when there is
 * no display or no automation build.
 */
export async function inWebKit(path, name) {
  const bin = process.env.VEMTRA_BIN_DIR ?? resolve(client, "../build/bin");
  if (!process.env.DISPLAY || !existsSync(join(bin, "vemtra-automation"))) {
    console.log("  webkit: skipped (needs a display and build/bin/vemtra-automation)");
    return null;
  }
  const script = await bundle(
    `import { ${name} } from "${path}";
     const state = (window.__bench = { log: [] });
     ${name}((step) => state.log.push(step)).then(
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
