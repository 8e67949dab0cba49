// The file road in the real host: uploads from a file input, streamed saves
// of encrypted clips made by another device, plain downloads, the picture
// copy and the preview of an encrypted picture, against the real service.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { readdir, readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { execFile } from "node:child_process";
import { promisify } from "node:util";

import { Host } from "./lib/host.mjs";
import { waitFor } from "./lib/desktop.mjs";
import {
  account,
  filesPageScript,
  nodeSide,
  pngPicture,
  pngSize,
} from "./lib/files.mjs";

const run = promisify(execFile);
const MiB = 1024 * 1024;

let side;
let service;
let host;
let me;
let cutServer;
let cutBody = Buffer.alloc(0);
let cutUrl;

before(
  async () => {
    side = await nodeSide();
    service = await side.startService({
      args: ["--single-max", String(MiB), "--part-size", String(4 * MiB)],
    });
    me = await account(side, service, "files-host@example.com");
    // Sends the first 5 MiB of `cutBody`, promising all of it, then drops the connection.
    cutServer = createServer((req, res) => {
      res.writeHead(200, {
        "content-length": String(cutBody.length),
        "access-control-allow-origin": "*",
      });
      res.write(cutBody.subarray(0, 5 * MiB));
      setTimeout(() => res.socket.destroy(), 100);
    });
    await new Promise((done) => cutServer.listen(0, "127.0.0.1", done));
    cutUrl = `http://127.0.0.1:${cutServer.address().port}/cut`;
    host = await Host.start();
    await host.session.execute(await filesPageScript());
  },
  { timeout: 90_000 },
);

after(async () => {
  await host?.stop();
  await service?.stop();
  cutServer?.closeAllConnections();
  await new Promise((done) => (cutServer ? cutServer.close(done) : done()));
});

function bytesOf(size, seed) {
  const out = Buffer.alloc(size);
  let x = seed;
  for (let i = 0; i < size; i += 16) {
    x = (Math.imul(x, 1103515245) + 12345) >>> 0;
    out[i] = x & 0xff;
  }
  return out;
}

/** An encrypted file clip sent from "another device" (Node), with what the page needs to open it. */
async function fromOtherDevice(bytes, name, mime) {
  const file = new File([bytes], name, { type: mime });
  const { clip } = await side.uploadFile(
    me.api,
    file,
    "all",
    undefined,
    me.dataKey,
    {
      transport: side.fetchTransport,
    },
  );
  const meta = side.openFileMeta(
    {
      account: me.dataKey,
      teams: new Map(),
      byId: new Map([[me.dataKey.keyId, me.dataKey]]),
    },
    clip.content,
  );
  return {
    display: {
      id: clip.id,
      encrypted: true,
      file: { name: meta.name, mime: meta.mime, size: meta.size },
    },
    key: meta.key,
    nonce: meta.nonce,
  };
}

/**
 * Runs `fn(files, client, ...args)` in the page; answers {ok, value} or
 * {ok: false, error}. The page's policy allows no eval, so `fn` travels as
 * part of the script itself.
 */
function inPage(fn, ...args) {
  const script = `const [base, token, rest] = arguments;
    const files = window.vemtraFiles;
    const client = new files.ServiceClient({ apiUrl: base, token });
    const fn = (${fn.toString()});
    return (async () => {
      try {
        return { ok: true, value: await fn(files, client, ...rest) };
      } catch (e) {
        return { ok: false, error: String(e?.message ?? e) };
      }
    })();`;
  return host.page(script, service.baseUrl, me.token, args);
}

describe("files in the host", { timeout: 120_000 }, () => {
  test("a file picked through a file input is uploaded encrypted and becomes a file clip", async () => {
    const source = bytesOf(6 * MiB + 7, 1);
    const picked = join(host.home, "picked.bin");
    await writeFile(picked, source);
    await host.session.execute(() => {
      const input = Object.assign(document.createElement("input"), {
        type: "file",
        id: "pick",
      });
      document.body.append(input);
    });
    const element = await host.session.request("POST", "/element", {
      using: "css selector",
      value: "#pick",
    });
    await host.session.request(
      "POST",
      `/element/${Object.values(element)[0]}/value`,
      { text: picked },
    );
    const sent = await inPage(async (files, client, key) => {
      const dataKey = files.dataKeyFromText(key);
      const input = document.getElementById("pick");
      const added = [];
      await files.sendFile(input.files[0], "all", undefined, {
        client,
        keys: () => ({
          account: dataKey,
          teams: new Map(),
          byId: new Map([[dataKey.keyId, dataKey]]),
        }),
        store: { upsert: (clip) => added.push(clip) },
      });
      return added.map((clip) => clip.id);
    }, me.dataKey.key);
    assert.ok(sent.ok, sent.error);
    const listed = (await me.api.list()).clips.find(
      (c) => c.id === sent.value[0],
    );
    assert.equal(listed?.contentType, "file");
    assert.equal(listed?.encrypted, true);
    const keys = {
      account: me.dataKey,
      teams: new Map(),
      byId: new Map([[me.dataKey.keyId, me.dataKey]]),
    };
    const meta = side.openFileMeta(keys, listed.content);
    assert.deepEqual([meta.name, meta.size], ["picked.bin", source.length]);
    const link = await me.api.fileUrl(listed.id, "attachment");
    const body = new Uint8Array(await (await fetch(link.url)).arrayBuffer());
    const plain = await side.decryptFileBody(
      { key: side.decodeBase64(meta.key), nonce: meta.nonce },
      body,
    );
    assert.ok(
      Buffer.from(plain).equals(source),
      "the uploaded bytes decrypt to the picked file",
    );
  });

  test("an encrypted clip from another device is saved byte-exact through the streamed save", async () => {
    const source = bytesOf(9 * MiB + 3, 2);
    const sent = await fromOtherDevice(source, "report.pdf", "application/pdf");
    const saved = await inPage(
      async (files, client, clip) =>
        files.saveEncryptedFile(client, {
          ...clip.display,
          fileCipher: { key: files.decodeBase64(clip.key), nonce: clip.nonce },
        }),
      sent,
    );
    assert.ok(saved.ok, saved.error);
    assert.equal(saved.value, join(host.downloads, "report.pdf"));
    assert.ok((await readFile(saved.value)).equals(source));
    assert.deepEqual(
      (await readdir(host.downloads)).filter((n) => n.endsWith(".part")),
      [],
    );
  });

  test("a save cut short by the network leaves no file and reports no path", async () => {
    const source = bytesOf(9 * MiB, 3);
    const sent = await fromOtherDevice(
      source,
      "cut.bin",
      "application/octet-stream",
    );
    const link = await me.api.fileUrl(sent.display.id, "attachment");
    cutBody = Buffer.from(await (await fetch(link.url)).arrayBuffer());
    const saved = await inPage(
      async (files, client, clip, url) =>
        files.saveEncryptedFile(
          client,
          {
            ...clip.display,
            fileCipher: {
              key: files.decodeBase64(clip.key),
              nonce: clip.nonce,
            },
          },
          {
            host: files.pageSaveHost,
            fetchBody: (u) => fetch(u),
            signedUrl: async () => url,
          },
        ),
      sent,
      cutUrl,
    );
    assert.equal(saved.ok, false);
    assert.equal(saved.value, undefined);
    // Storage answered 200: the save began and was given up mid-stream.
    assert.doesNotMatch(saved.error, /download failed \(/);
    const left = (await readdir(host.downloads)).filter((n) =>
      n.startsWith("cut"),
    );
    assert.deepEqual(left, []);
  });

  test("a plain file clip is saved by the host's own download", async () => {
    const source = bytesOf(300_000, 4);
    const path = join(service.dataDir, "plain.txt");
    await writeFile(path, source);
    const id = await service.admin(
      "seed-plain-file",
      "files-host@example.com",
      path,
      "--mime",
      "text/plain",
    );
    const saved = await inPage(
      async (files, client, clipId, size) =>
        files.downloadPlainFile(client, {
          id: clipId,
          file: { name: "plain.txt", size },
        }),
      id,
      source.length,
    );
    assert.ok(saved.ok, saved.error);
    assert.ok((await readFile(saved.value)).equals(source));
  });

  test("an encrypted picture previews, decodes and is copied to the clipboard as an image", async () => {
    const sent = await fromOtherDevice(
      pngPicture(40, 30),
      "pic.png",
      "image/png",
    );
    const shown = await inPage(async (files, client, clip) => {
      const url = await files.decryptedPreviewUrl(client, {
        ...clip.display,
        fileCipher: { key: files.decodeBase64(clip.key), nonce: clip.nonce },
      });
      const picture = new Image();
      picture.src = url;
      await picture.decode();
      await files.copyImageToClipboard(url);
      return {
        url,
        width: picture.naturalWidth,
        height: picture.naturalHeight,
      };
    }, sent);
    assert.ok(shown.ok, shown.error);
    assert.match(shown.value.url, /^blob:/);
    assert.deepEqual([shown.value.width, shown.value.height], [40, 30]);
    const png = await waitFor(async () => {
      try {
        const { stdout } = await run(
          "xclip",
          ["-selection", "clipboard", "-t", "image/png", "-o"],
          {
            encoding: "buffer",
            timeout: 5_000,
          },
        );
        return stdout.length > 8 ? stdout : null;
      } catch {
        return null;
      }
    }, "a PNG on the clipboard");
    assert.deepEqual(pngSize(png), { width: 40, height: 30 });
  });
});
