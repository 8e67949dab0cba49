// Bundling a TypeScript entry and running it in Debian's headless Chromium,
// served from loopback so that the page is a secure context with WebCrypto.
// Shared by the browser test run and the crypto benchmark.
import { mkdtempSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { build } from "esbuild";
import { chromium } from "playwright-core";

const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

/** One ES module bundle of `contents`, resolved from `resolveDir`. */
export async function bundle(contents, { resolveDir, platform = "browser", alias = {} }) {
  const result = await build({
    stdin: { contents, resolveDir, loader: "ts", sourcefile: "entry.ts" },
    bundle: true,
    format: "esm",
    platform,
    target: "es2022",
    write: false,
    logLevel: "warning",
    alias,
  });
  return result.outputFiles[0].text;
}

/**
 * Loads `script` in a fresh headless Chromium and gives what the page's
 * `window.__done` promise resolves to. `onConsole` sees every console line.
 */
export async function runInChromium(script, { onConsole = () => {}, onPageError = () => {}, timeoutMs = 600_000 }) {
  const page = '<!doctype html><meta charset="utf-8"><script type="module" src="/main.js"></script>';
  const server = createServer((req, res) => {
    if (req.url === "/main.js") res.writeHead(200, { "content-type": "text/javascript" }).end(script);
    else if (req.url === "/") res.writeHead(200, { "content-type": "text/html" }).end(page);
    else if (req.url === "/favicon.ico") res.writeHead(204).end();
    else res.writeHead(404).end();
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  const profile = mkdtempSync(join(tmpdir(), "vemtra-chromium-"));
  let context;
  try {
    context = await chromium.launchPersistentContext(profile, {
      executablePath: "/usr/bin/chromium",
      headless: true,
      args: CHROMIUM_ARGS,
    });
    const tab = context.pages()[0] ?? (await context.newPage());
    tab.on("console", (message) => onConsole(message.text()));
    tab.on("pageerror", (error) => onPageError(error));
    await tab.goto(`http://127.0.0.1:${server.address().port}/`);
    await tab.waitForFunction(() => window.__done !== undefined, null, { timeout: timeoutMs });
    return await tab.evaluate(() => window.__done);
  } finally {
    await context?.close();
    server.close();
    rmSync(profile, { recursive: true, force: true });
  }
}
