// Runs the crypto tests inside headless Chromium, where WebCrypto is the
// platform provider. Bundles the test files with the runner's API swapped for
// a small harness, serves them from loopback (a secure context) and prints one
// line per failure and a closing "N passed, N failed".
import { mkdtempSync, readdirSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "esbuild";
import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
const client = resolve(here, "../..");
const suites = ["crypto"];
const TIMEOUT_MS = 10 * 60 * 1000;

const files = suites.flatMap((dir) =>
  readdirSync(join(client, dir))
    .filter((f) => f.endsWith(".test.ts"))
    .sort()
    .map((f) => `./${dir}/${f}`),
);

const entry = `
import { runAll } from "./test/browser/harness.ts";
${files.map((f) => `import ${JSON.stringify(f)};`).join("\n")}
window.__outcomes = runAll((o) => console.log(JSON.stringify({ outcome: o })));
`;

const bundle = await build({
  stdin: { contents: entry, resolveDir: client, loader: "ts", sourcefile: "browser-entry.ts" },
  bundle: true,
  format: "esm",
  platform: "browser",
  target: "es2022",
  write: false,
  logLevel: "warning",
  alias: { vitest: join(here, "harness.ts") },
  define: { "process.env.NODE_ENV": '"test"' },
});
const script = bundle.outputFiles[0].text;
const page = `<!doctype html><meta charset="utf-8"><title>crypto tests</title><script type="module" src="/tests.js"></script>`;

const server = createServer((req, res) => {
  if (req.url === "/tests.js") {
    res.writeHead(200, { "content-type": "text/javascript" }).end(script);
  } else if (req.url === "/") {
    res.writeHead(200, { "content-type": "text/html" }).end(page);
  } else {
    res.writeHead(404).end();
  }
});
await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
const url = `http://127.0.0.1:${server.address().port}/`;

const profile = mkdtempSync(join(tmpdir(), "vemtra-chromium-"));
let failed = 0;
let passed = 0;
let context;
try {
  context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  const tab = context.pages()[0] ?? (await context.newPage());
  tab.on("pageerror", (error) => {
    failed++;
    console.log(`page error: ${error.message}`);
  });
  tab.on("console", (message) => {
    const text = message.text();
    if (!text.startsWith('{"outcome"')) return void console.log(text);
    const { outcome } = JSON.parse(text);
    if (outcome.ok) {
      passed++;
    } else {
      failed++;
      console.log(`FAIL ${outcome.name}\n  ${outcome.error.split("\n").slice(0, 6).join("\n  ")}`);
    }
  });
  await tab.goto(url);
  await tab.waitForFunction(() => window.__outcomes !== undefined, null, { timeout: TIMEOUT_MS });
  const info = await tab.evaluate(async () => {
    await window.__outcomes;
    return { engine: navigator.userAgent, nativeBase64: typeof Uint8Array.fromBase64 === "function" };
  }, null);
  console.log(`engine: ${info.engine}; native base64: ${info.nativeBase64}`);
} catch (error) {
  failed++;
  console.log(`browser run failed: ${error.message}`);
} finally {
  await context?.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
