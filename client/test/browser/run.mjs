// Runs the crypto tests inside headless Chromium, where WebCrypto is the
// platform provider. The test files are bundled with the runner's API swapped
// for a small harness; prints each failure and a closing "N passed, N failed".
import { readdirSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { bundle, runInChromium } from "./chromium.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const client = resolve(here, "../..");
const suites = ["crypto"];

const files = suites.flatMap((dir) =>
  readdirSync(join(client, dir))
    .filter((f) => f.endsWith(".test.ts"))
    .sort()
    .map((f) => `./${dir}/${f}`),
);
const entry = `
import { runAll } from "./test/browser/harness.ts";
${files.map((f) => `import ${JSON.stringify(f)};`).join("\n")}
window.__done = runAll((o) => console.log(JSON.stringify({ outcome: o }))).then(() => ({
  engine: navigator.userAgent,
  nativeBase64: typeof Uint8Array.fromBase64 === "function",
}));
`;

let passed = 0;
let failed = 0;
try {
  const script = await bundle(entry, { resolveDir: client, alias: { vitest: join(here, "harness.ts") } });
  const info = await runInChromium(script, {
    onConsole(text) {
      if (!text.startsWith('{"outcome"')) return void console.log(text);
      const { outcome } = JSON.parse(text);
      if (outcome.ok) return void passed++;
      failed++;
      console.log(`FAIL ${outcome.name}\n  ${outcome.error.split("\n").slice(0, 6).join("\n  ")}`);
    },
    onPageError(error) {
      failed++;
      console.log(`page error: ${error.message}`);
    },
  });
  console.log(`engine: ${info.engine}; native base64: ${info.nativeBase64}`);
} catch (error) {
  failed++;
  console.log(`browser run failed: ${error.message}`);
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
