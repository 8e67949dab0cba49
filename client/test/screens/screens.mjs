// Takes a screenshot of every gallery scene in headless Chromium, at the
// window sizes of the product, into the folder given (default: vemtra-screens
// in the system's temporary folder). Run from client/:
//   node test/screens/screens.mjs [DIR]     (SCENES=a,b for some)
import { mkdirSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { kChromium, serveBundle } from "./serve_bundle.mjs";

const here = new URL(".", import.meta.url).pathname;
const out = process.argv[2] ?? join(tmpdir(), "vemtra-screens");
mkdirSync(out, { recursive: true });

const served = await serveBundle(join(here, "gallery.tsx"));
const browser = await chromium.launch(kChromium);
try {
  const names = process.env.SCENES?.split(",") ?? listScenes();
  for (const name of names) {
    const size = name.startsWith("viewer") ? { width: 960, height: 720 } : { width: 440, height: 600 };
    const tab = await browser.newPage({ viewport: size });
    const errors = [];
    tab.on("pageerror", (e) => errors.push(String(e)));
    await tab.goto(`${served.base}#${name}`);
    await tab.waitForSelector("body[data-ready]", { timeout: 15_000 });
    await tab.waitForTimeout(name === "viewer-pdf" ? 1500 : 200);
    await tab.screenshot({ path: join(out, `${name}.png`) });
    console.log(`${name}.png${errors.length ? `  page errors: ${errors.join("; ")}` : ""}`);
    await tab.close();
  }
} finally {
  await browser.close();
  served.close();
}

function listScenes() {
  const source = readFileSync(join(here, "scenes.tsx"), "utf8");
  return [...source.matchAll(/^ {2}"?([a-z-]+)"?: \{/gm)].map((m) => m[1]);
}
