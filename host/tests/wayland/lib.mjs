// The Wayland side of the tests: copies through wl-copy and through our own
// data-control owner, and the Client's capture path in the page.
import { createRequire } from "node:module";
import { spawn } from "node:child_process";
import { join, resolve } from "node:path";

import { binDir } from "../integration/lib/host.mjs";
import { spawnOwned } from "../integration/lib/procs.mjs";

const repoRoot = resolve(import.meta.dirname, "../../..");
const ownerBinary =
  process.env.VEMTRA_DATA_CONTROL_OWNER ?? join(binDir, "../tests/vemtra-data-control-owner-fixture");

/** Puts `data` on the clipboard as a Wayland client would, typed `type`. */
export function wlCopy(data, type = "text/plain;charset=utf-8") {
  return new Promise((done, fail) => {
    // wl-copy leaves a server behind that keeps the selection until another
    // program takes it: no inherited stream may keep the runner waiting.
    const child = spawn("wl-copy", ["--type", type], { stdio: ["pipe", "ignore", "ignore"] });
    child.on("error", fail);
    child.on("exit", (code) => (code === 0 ? done() : fail(new Error(`wl-copy exited with ${code}`))));
    child.stdin.end(data);
  });
}

/** Takes the clipboard offering each of `offers` ({type: value}); resolves once it owns it. */
export async function wlCopyOffers(offers) {
  const args = Object.entries(offers).map(([type, value]) => `${type}=${value}`);
  const child = spawnOwned(ownerBinary, args, { stdio: ["ignore", "pipe", "inherit"] });
  await new Promise((done, fail) => {
    child.on("error", fail);
    child.on("exit", (code) => fail(new Error(`the data-control owner exited with ${code}`)));
    child.stdout.on("data", (c) => String(c).includes("ready") && done());
  });
  child.removeAllListeners("exit");
  return child;
}

let bundle;

/**
 * client/host/ with the capture path (client/sync/capture.ts) as one
 * classic script setting `window.vemtraHost`: one copy of the bridge, so
 * the page has one event receiver.
 */
export async function captureBundle() {
  if (bundle) return bundle;
  const require = createRequire(join(repoRoot, "client/package.json"));
  const esbuild = require("esbuild");
  const out = await esbuild.build({
    stdin: {
      contents: 'export * from "./host/index.ts"; export { copyText, startCapture } from "./sync/capture.ts";',
      resolveDir: join(repoRoot, "client"),
      loader: "ts",
    },
    bundle: true,
    write: false,
    format: "iife",
    globalName: "vemtraHost",
    target: "es2022",
  });
  bundle = `${out.outputFiles[0].text}\nwindow.vemtraHost = vemtraHost;`;
  return bundle;
}
