// Takes a screenshot of every gallery scene in headless Chromium, at the
// window sizes of the product, into the folder given (default: screens/ in
// the system's temporary folder). Run: node ui/main_window/screens/screens.mjs [DIR]
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join } from "node:path";
import { build } from "esbuild";
import { chromium } from "playwright-core";

const here = new URL(".", import.meta.url).pathname;
const out = process.argv[2] ?? join(tmpdir(), "vemtra-screens");
mkdirSync(out, { recursive: true });

const dist = mkdtempSync(join(tmpdir(), "vemtra-gallery-"));
await build({
  entryPoints: [join(here, "gallery.tsx")],
  bundle: true,
  format: "esm",
  outdir: dist,
  target: "es2022",
  jsx: "automatic",
  jsxImportSource: "preact",
  loader: { ".woff2": "file", ".woff": "file" },
  logLevel: "warning",
  plugins: [assetUrls()],
});
const types = {
  ".js": "text/javascript",
  ".css": "text/css",
  ".woff2": "font/woff2",
  ".woff": "font/woff",
  ".mjs": "text/javascript",
};
const page =
  '<!doctype html><meta charset="utf-8"><link rel="stylesheet" href="/gallery.css"><div id="app"></div><script type="module" src="/gallery.js"></script>';
const server = createServer((req, res) => {
  const path = new URL(req.url, "http://x").pathname;
  if (path === "/") return res.writeHead(200, { "content-type": "text/html" }).end(page);
  let body;
  try {
    body = readFileSync(join(dist, path));
  } catch {
    return res.writeHead(404).end();
  }
  res.writeHead(200, { "content-type": types[extname(path)] ?? "application/octet-stream" }).end(body);
});
await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
const base = `http://127.0.0.1:${server.address().port}/`;

const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox", "--disable-gpu"] });
try {
  const names = process.env.SCENES?.split(",") ?? listScenes();
  for (const name of names) {
    const size = name.startsWith("viewer") ? { width: 960, height: 720 } : { width: 440, height: 600 };
    const tab = await browser.newPage({ viewport: size });
    const errors = [];
    tab.on("pageerror", (e) => errors.push(String(e)));
    await tab.goto(`${base}#${name}`);
    await tab.waitForSelector("body[data-ready]", { timeout: 15_000 });
    await tab.waitForTimeout(name === "viewer-pdf" ? 1500 : 200);
    await tab.screenshot({ path: join(out, `${name}.png`) });
    console.log(`${name}.png${errors.length ? `  page errors: ${errors.join("; ")}` : ""}`);
    await tab.close();
  }
} finally {
  await browser.close();
  server.close();
  rmSync(dist, { recursive: true, force: true });
}

function listScenes() {
  const source = readFileSync(join(here, "gallery.tsx"), "utf8");
  return [...source.matchAll(/^ {2}"([a-z-]+)": \{/gm)].map((m) => m[1]);
}

/** Vite's "?url" imports: the file is copied beside the bundle and named by its path. */
function assetUrls() {
  const require = createRequire(join(here, "gallery.tsx"));
  return {
    name: "asset-urls",
    setup(b) {
      b.onResolve({ filter: /\?url$/ }, (args) => ({
        path: require.resolve(args.path.slice(0, -4)),
        namespace: "asset-url",
      }));
      b.onLoad({ filter: /.*/, namespace: "asset-url" }, (args) => {
        const name = args.path.split("/").pop();
        copyFileSync(args.path, join(dist, name));
        return { contents: `export default ${JSON.stringify(`/${name}`)};`, loader: "js" };
      });
    },
  };
}
