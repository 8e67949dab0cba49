// The file road's fixtures for host tests: the real service (the Client's own
// launcher, bundled for Node), the Client's crypto and service client in Node
// as "another device", and client/files/ injected into the page as
// `window.vemtraFiles`.
import { createRequire } from "node:module";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

import { encodePng } from "./png.mjs";

const repoRoot = resolve(import.meta.dirname, "../../../..");
const client = join(repoRoot, "client");

function esbuild() {
  return createRequire(join(client, "package.json"))("esbuild");
}

async function build(contents, platform) {
  const out = await esbuild().build({
    stdin: { contents, resolveDir: client, loader: "ts" },
    bundle: true,
    write: false,
    format: platform === "node" ? "esm" : "iife",
    platform,
    target: "es2022",
  });
  return out.outputFiles[0].text;
}

/** The Node side: service launcher, service client, crypto and the upload road. */
export async function nodeSide() {
  const code = await build(
    `export { startService } from "./test/service_process.ts";
     export * from "./crypto/index.ts";
     export { AuthClient, ServiceClient } from "./service/index.ts";
     export { uploadFile } from "./files/index.ts";
     export { fetchTransport } from "./files/testing.ts";`,
    "node",
  );
  const dir = await mkdtemp(join(tmpdir(), "vemtra-files-"));
  try {
    const file = join(dir, "node-side.mjs");
    // The launcher finds the service binary from its own folder.
    await writeFile(file, code.replaceAll("import.meta.dirname", JSON.stringify(join(client, "test"))));
    return await import(pathToFileURL(file).href);
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

let pageBundle;

/** client/files/ and what it needs, as one script that sets `window.vemtraFiles`. */
export async function filesPageScript() {
  pageBundle ??= await build(
    `import * as files from "./files/index.ts";
     import { ServiceClient } from "./service/index.ts";
     import { dataKeyFromText, decodeBase64 } from "./crypto/index.ts";
     window.vemtraFiles = { ...files, ServiceClient, dataKeyFromText, decodeBase64 };`,
    "browser",
  );
  return pageBundle;
}

/** A signed-up account with a registered key, and a ServiceClient for it in Node. */
export async function account(side, service, email) {
  const signed = await new side.AuthClient(service.baseUrl).signup({
    email,
    password: "correct horse battery",
    deviceType: "desktop",
  });
  const token = signed.token;
  const dataKey = side.newDataKey();
  const api = new side.ServiceClient({ apiUrl: service.baseUrl, token });
  await api.e2ee.registerKey({
    keyId: dataKey.keyId,
    publicKey: side.publicKeyText(side.identityForKey(dataKey).public),
  });
  return { token, dataKey, api };
}

/** A `width` × `height` RGBA PNG (PNG spec §11.2.2): a red left half, a blue right half. */
export function pngPicture(width, height) {
  const pixels = Buffer.alloc(width * height * 4);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      pixels.set(x < width / 2 ? [255, 0, 0, 255] : [0, 0, 255, 255], (y * width + x) * 4);
    }
  }
  return encodePng({ width, height, pixels, channels: 4 });
}

/** Width and height from a PNG's IHDR. */
export function pngSize(bytes) {
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}
