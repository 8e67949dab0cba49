// Bundles one TSX entry (with its style sheets, fonts and "?url" assets) and
// serves it from loopback, for the screenshot driver and the UI benchmark.
import { copyFileSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { basename, extname, join } from "node:path";
import { build } from "esbuild";

const kTypes = {
  ".js": "text/javascript",
  ".mjs": "text/javascript",
  ".css": "text/css",
  ".woff2": "font/woff2",
  ".woff": "font/woff",
};

/** Serves `entry` as "/"; answers the base URL and a close function. */
export async function serveBundle(entry) {
  const dist = mkdtempSync(join(tmpdir(), "vemtra-ui-bundle-"));
  const name = basename(entry).replace(/\.tsx?$/, "");
  await build({
    entryPoints: [entry],
    bundle: true,
    format: "esm",
    outdir: dist,
    target: "es2022",
    jsx: "automatic",
    jsxImportSource: "preact",
    loader: { ".woff2": "file", ".woff": "file" },
    logLevel: "warning",
    plugins: [assetUrls(entry, dist)],
  });
  const page = `<!doctype html><meta charset="utf-8"><link rel="stylesheet" href="/${name}.css"><div id="app"></div><script type="module" src="/${name}.js"></script>`;
  const server = createServer((req, res) => {
    const path = new URL(req.url, "http://x").pathname;
    if (path === "/") return res.writeHead(200, { "content-type": "text/html" }).end(page);
    let body;
    try {
      body = readFileSync(join(dist, path));
    } catch {
      return res.writeHead(404).end();
    }
    res.writeHead(200, { "content-type": kTypes[extname(path)] ?? "application/octet-stream" }).end(body);
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  return {
    base: `http://127.0.0.1:${server.address().port}/`,
    close() {
      server.close();
      rmSync(dist, { recursive: true, force: true });
    },
  };
}

/** Vite's "?url" imports: the file is copied beside the bundle and named by its path. */
function assetUrls(entry, dist) {
  const require = createRequire(entry);
  return {
    name: "asset-urls",
    setup(b) {
      b.onResolve({ filter: /\?url$/ }, (args) => ({
        path: require.resolve(args.path.slice(0, -4)),
        namespace: "asset-url",
      }));
      b.onLoad({ filter: /.*/, namespace: "asset-url" }, (args) => {
        const file = basename(args.path);
        copyFileSync(args.path, join(dist, file));
        return { contents: `export default ${JSON.stringify(`/${file}`)};`, loader: "js" };
      });
    },
  };
}

export const kChromium = { executablePath: "/usr/bin/chromium", args: ["--no-sandbox", "--disable-gpu"] };
