// Saving into the Downloads folder end to end: save_begin/append/finish/abort
// from the page, download_file from a loopback HTTP server.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { createServer } from "node:http";
import { existsSync } from "node:fs";
import { mkdir, readdir, readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";

import { Host } from "./lib/host.mjs";
import { after, before, describe, test } from "./lib/suite.mjs";

let host;
let server;
let base;
before(async () => {
  host = await Host.start();
  server = createServer(serve);
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `http://127.0.0.1:${server.address().port}`;
});
after(async () => {
  await host?.stop();
  await new Promise((resolve) => (server ? server.close(resolve) : resolve()));
});

function serve(req, res) {
  switch (req.url) {
    case "/hello":
      res.end("hello from loopback");
      return;
    case "/redirect":
      res.writeHead(302, { location: "/hello" }).end();
      return;
    case "/redirect-to-404":
      res.writeHead(302, { location: "/gone" }).end();
      return;
    case "/cut":
      // Promises more than it sends, then drops the connection.
      res.writeHead(200, { "content-length": "100000" });
      res.write("x".repeat(1000));
      setTimeout(() => res.socket.destroy(), 50);
      return;
    default:
      res.writeHead(404).end("not here");
  }
}

const dl = (...names) => join(host.downloads, ...names);
const bytes = (text) => Array.from(new TextEncoder().encode(text));

/** save_append of `text` as raw bytes for `path`. */
function append(path, text) {
  return host.page(
    async (p, b) => {
      try {
        return { ok: true, value: await window.vemtraHost.saveAppend(p, new Uint8Array(b)) };
      } catch (e) {
        return { ok: false, error: String(e?.message ?? e) };
      }
    },
    path,
    bytes(text),
  );
}

/** A bridge POST made by hand, for bodies and headers the bridge module never sends. */
function postBridge(command, contentType, body, headers) {
  return host.page(
    async (c, t, b, h) => {
      const res = await fetch(`vemtra-ipc://localhost/${c}`, {
        method: "POST",
        headers: { "content-type": t, ...h },
        body: b,
      });
      return [res.status, await res.text()];
    },
    command,
    contentType,
    body,
    headers,
  );
}

async function listDownloads() {
  return existsSync(host.downloads) ? (await readdir(host.downloads)).sort() : [];
}

describe("save commands", () => {
  test("a save streams into .part and lands under its name", async () => {
    const path = await host.ok("save_begin", { fileName: "report.pdf" });
    assert.equal(path, dl("report.pdf"));
    assert.equal(await readFile(dl("report.pdf.part"), "utf8"), "");
    assert.equal(existsSync(dl("report.pdf")), false);
    for (const chunk of ["one ", "two ", "three"]) assert.deepEqual(await append(path, chunk), { ok: true, value: null });
    assert.equal(await host.ok("save_finish", { path }), path);
    assert.equal(await readFile(path, "utf8"), "one two three");
    assert.equal(existsSync(dl("report.pdf.part")), false);
  });

  test("appends sent without waiting land in order, byte for byte, in the shared memory and beside it", async () => {
    const path = await host.ok("save_begin", { fileName: "ordered.bin" });
    const { size, digest } = await host.page(async (p) => {
      const road = window.vemtraBulkRoad;
      if (typeof road?.send !== "function") throw new Error("the page has no bulk road");
      // Around the memory's size: the largest body goes by the bridge scheme, between the others.
      const sizes = [5, 0, 4 << 20, road.capacity, road.capacity + 1, 1 << 20, 1];
      const chunks = sizes.map((n) => {
        const chunk = new Uint8Array(n);
        for (let i = 0; i < n; i += 65536) crypto.getRandomValues(chunk.subarray(i, i + 65536));
        return chunk;
      });
      await Promise.all(chunks.map((chunk) => window.vemtraHost.saveAppend(p, chunk)));
      const all = new Uint8Array(sizes.reduce((a, b) => a + b, 0));
      chunks.reduce((at, chunk) => (all.set(chunk, at), at + chunk.length), 0);
      return { size: all.length, digest: Array.from(new Uint8Array(await crypto.subtle.digest("SHA-256", all))) };
    }, path);
    assert.equal(await host.ok("save_finish", { path }), path);
    const file = await readFile(path);
    assert.equal(file.length, size);
    assert.deepEqual(Array.from(createHash("sha256").update(file).digest()), digest);
  });

  test("existing files are never overwritten", async () => {
    await writeFile(dl("report (1).pdf"), "older");
    const path = await host.ok("save_begin", { fileName: "report.pdf" });
    assert.equal(path, dl("report (2).pdf"));
    assert.equal(await host.ok("save_finish", { path }), path);
    assert.equal(await readFile(path, "utf8"), "", "begin then finish gives an empty file");
    assert.equal(await readFile(dl("report.pdf"), "utf8"), "one two three");
    assert.equal(await readFile(dl("report (1).pdf"), "utf8"), "older");
  });

  test("a file that appears before the finish is kept; the save takes the next name", async () => {
    const path = await host.ok("save_begin", { fileName: "late.txt" });
    await append(path, "ours");
    await writeFile(dl("late.txt"), "theirs");
    const final = await host.ok("save_finish", { path });
    assert.equal(final, dl("late (1).txt"));
    assert.equal(await readFile(dl("late.txt"), "utf8"), "theirs");
    assert.equal(await readFile(final, "utf8"), "ours");
  });

  test("a left-over .part of a name is not reused", async () => {
    await writeFile(dl("stale.bin.part"), "half of an old save");
    const path = await host.ok("save_begin", { fileName: "stale.bin" });
    assert.equal(path, dl("stale (1).bin"));
    assert.equal(await readFile(dl("stale.bin.part"), "utf8"), "half of an old save");
    await host.ok("save_abort", { path });
  });

  test("concurrent saves of one name end in two complete files", async () => {
    // Both saves run in the page at once, their appends interleaved.
    const [a, b] = await host.page(async () => {
      const h = window.vemtraHost;
      const paths = await Promise.all([h.invoke("save_begin", { fileName: "same.txt" }), h.invoke("save_begin", { fileName: "same.txt" })]);
      for (let i = 0; i < 4; i++) {
        await Promise.all(paths.map((p, n) => h.saveAppend(p, new TextEncoder().encode(`${"AB"[n]}${i} `))));
      }
      return Promise.all(paths.map((path) => h.invoke("save_finish", { path })));
    });
    assert.notEqual(a, b);
    assert.equal(await readFile(a, "utf8"), "A0 A1 A2 A3 ");
    assert.equal(await readFile(b, "utf8"), "B0 B1 B2 B3 ");
  });

  test("file names are made safe and stay inside Downloads", async () => {
    const cases = [
      ["a<b>:c?.txt", "a_b__c_.txt"],
      ["notes. ", "notes"],
      [". . ..", "file"],
      ["../../escape.txt", "_._.._escape.txt"],
      [".bash_profile", "_bash_profile"],
      ["tab\there\u0085.txt", "tab_here_.txt"],
      ["n".repeat(300), "n".repeat(200)],
    ];
    for (const [given, safe] of cases) {
      const path = await host.ok("save_begin", { fileName: given });
      assert.equal(path, dl(safe), given);
      await host.ok("save_abort", { path });
      assert.equal(existsSync(`${path}.part`), false, `abort removes ${safe}.part`);
    }
  });

  test("failures: texts and no effect", async () => {
    const path = await host.ok("save_begin", { fileName: "fail.txt" });
    // A JSON body is not a chunk, even with the right header; no header at all is checked first.
    const xPath = encodeURIComponent(path);
    assert.deepEqual(await postBridge("save_append", "application/json", '{"a":1}', { "x-path": xPath }),
      [400, "expected raw bytes"]);
    assert.deepEqual(await postBridge("save_append", "application/octet-stream", "chunk", {}),
      [400, "missing x-path header"]);
    assert.deepEqual(await postBridge("save_append", "application/octet-stream", "chunk", { "x-path": "%E2%9C%93\u00e9" }),
      [400, "missing x-path header"], "a header byte outside printable ASCII");
    assert.equal(await readFile(`${path}.part`, "utf8"), "");
    await host.ok("save_abort", { path });
    // After the abort nothing is there to append to, and nothing is created.
    const late = await append(path, "late");
    assert.equal(late.ok, false);
    assert.equal(existsSync(`${path}.part`), false);
    assert.equal(existsSync(path), false);
    assert.equal((await host.call("save_finish", { path })).ok, false);
    assert.equal(existsSync(path), false);
    // Aborting what never existed answers null.
    assert.deepEqual(await host.call("save_abort", { path: dl("never.txt") }), { ok: true, value: null });
    assert.match((await host.call("save_begin", {})).error, /save_begin.*fileName/);
    assert.match((await host.call("save_finish", { path: 3 })).error, /save_finish.*path/);
  });

  test("appends act only on files directly inside Downloads", async () => {
    const outside = join(host.home, "outside.txt");
    await writeFile(`${outside}.part`, "untouched");
    const r = await append(outside, "injected");
    assert.equal(r.ok, false);
    assert.equal(await readFile(`${outside}.part`, "utf8"), "untouched");
    await mkdir(dl("sub"), { recursive: true });
    await writeFile(dl("sub", "x.txt.part"), "");
    assert.equal((await append(dl("sub", "x.txt"), "deeper")).ok, false);
    assert.equal(await readFile(dl("sub", "x.txt.part"), "utf8"), "");
    assert.equal((await host.call("save_finish", { path: outside })).ok, false);
    assert.equal(existsSync(outside), false);
  });
});

describe("download_file", () => {
  test("fetches into Downloads under a free name", async () => {
    const size = "hello from loopback".length;
    const first = await host.ok("download_file", { url: `${base}/hello`, fileName: "hello.txt", size });
    assert.equal(first, dl("hello.txt"));
    assert.equal(await readFile(first, "utf8"), "hello from loopback");
    const second = await host.ok("download_file", { url: `${base}/redirect`, fileName: "hello.txt", size });
    assert.equal(second, dl("hello (1).txt"));
    assert.equal(await readFile(second, "utf8"), "hello from loopback");
  });

  test("failures leave nothing behind", async () => {
    const beforeFiles = await listDownloads();
    const cases = [
      [`${base}/gone`, `download failed: ${base}/gone: status code 404`],
      [`${base}/redirect-to-404`, `download failed: ${base}/gone: status code 404 (redirected from ${base}/redirect-to-404)`],
      [`${base}/cut`, /^couldn't save the file: /],
      ["file:///etc/hostname", /^download failed: /],
      [`${base}/hello`, "download failed: the download is bigger than the file", 5],
    ];
    for (const [url, text, size = 1_000_000] of cases) {
      const r = await host.call("download_file", { url, fileName: "failed.txt", size });
      assert.equal(r.ok, false, url);
      if (text instanceof RegExp) assert.match(r.error, text, url);
      else assert.equal(r.error, text, url);
    }
    assert.deepEqual(await listDownloads(), beforeFiles);
    assert.match((await host.call("download_file", { fileName: "x" })).error, /download_file.*url/);
  });
});
