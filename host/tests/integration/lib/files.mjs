// The file road's fixtures for host tests: the real service (the Client's own
// launcher, bundled for Node), the Client's crypto and service client in Node
// as "another device", and client/files/ injected into the page as
// `window.vemtraFiles`.
import { createRequire } from "node:module";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { deflateSync } from "node:zlib";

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
    await writeFile(
      file,
      code.replaceAll(
        "import.meta.dirname",
        JSON.stringify(join(client, "test")),
      ),
    );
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

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function pngChunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, "latin1");
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

/** A `width` × `height` RGBA PNG (PNG spec §11.2.2): a red left half, a blue right half. */
export function pngPicture(width, height) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const rows = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = y * (width * 4 + 1) + 1 + x * 4;
      rows.set(x < width / 2 ? [255, 0, 0, 255] : [0, 0, 255, 255], at);
    }
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk("IHDR", header),
    pngChunk("IDAT", deflateSync(rows)),
    pngChunk("IEND", Buffer.alloc(0)),
  ]);
}

/** Width and height from a PNG's IHDR. */
export function pngSize(bytes) {
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}
