// The Client's crypto core and service client, bundled for node, so a test
// can act as another device of the same account.
import { createRequire } from "node:module";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const repoRoot = resolve(import.meta.dirname, "../../../..");

export async function clientModules() {
  const require = createRequire(join(repoRoot, "client/package.json"));
  const esbuild = require("esbuild");
  const out = await esbuild.build({
    stdin: {
      contents: 'export * from "./crypto/index.ts"; export * from "./service/index.ts";',
      resolveDir: join(repoRoot, "client"),
      loader: "ts",
    },
    bundle: true,
    write: false,
    format: "esm",
    platform: "node",
    target: "es2022",
  });
  const dir = await mkdtemp(join(tmpdir(), "vemtra-client-modules-"));
  const file = join(dir, "client.mjs");
  await writeFile(file, out.outputFiles[0].text);
  try {
    return await import(pathToFileURL(file).href);
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}
