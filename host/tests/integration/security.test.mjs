// What the page may not do: reach the bridge from anywhere but the app's own
// document by POST, call anything outside the permitted set, run inline or
// foreign script, or connect where the content-security policy does not allow.
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { createServer as createTlsServer } from "node:https";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

import { Host } from "./lib/host.mjs";
import { after, before, describe, test } from "./lib/suite.mjs";

const BRIDGE = "vemtra-ipc://localhost";
const APP = "vemtra://localhost";
const CSP =
  "default-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self' data:; " +
  "img-src 'self' data: blob: https:; media-src https: blob:; frame-src 'none'; object-src 'none'; " +
  "base-uri 'none'; form-action 'none'; " +
  `connect-src 'self' ${BRIDGE} https: http://localhost:* http://127.0.0.1:* blob:`;

let host;
let certDir;
let foreign; // https on 127.0.0.1: a page of another origin, which the window must never load
let loopback; // http on 127.0.0.1 (allowed by connect-src) and on 127.0.0.2 (not allowed)
let loopbackOther;
const hits = [];

// The foreign page tries the bridge three ways: fetch from its own origin,
// fetch from an opaque ("null") origin inside a sandboxed frame, and
// navigating a frame to the bridge. The fetches are "simple" requests (text
// body, no custom header), so the engine sends them without a preflight and
// only the host's gate stands in the way.
const foreignPage = (bridgeCall) => `<!doctype html><meta charset="utf-8"><body><script>
window.results = {};
fetch(${JSON.stringify(bridgeCall)}, { method: "POST", body: "{}" })
  .then((r) => r.status, (e) => "failed: " + e).then((v) => (results.foreignFetch = v));
const sandboxed = document.createElement("iframe");
sandboxed.sandbox = "allow-scripts";
sandboxed.srcdoc = "<script>fetch(" + JSON.stringify(${JSON.stringify(bridgeCall)}) + ", { method: 'POST', body: '{}' })" +
  ".then((r) => parent.postMessage('null-origin:' + r.status, '*'), (e) => parent.postMessage('null-origin:failed', '*'))<\\/script>";
addEventListener("message", (e) => (results.nullOrigin = e.data));
document.body.append(sandboxed);
const nav = document.createElement("iframe");
nav.src = ${JSON.stringify(bridgeCall)};
document.body.append(nav);
</script>`;

before(async () => {
  certDir = mkdtempSync(join(tmpdir(), "vemtra-cert-"));
  execFileSync("openssl", [
    "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
    "-keyout", join(certDir, "key.pem"), "-out", join(certDir, "cert.pem"),
    "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
  ], { stdio: "ignore" });
  foreign = createTlsServer(
    { key: readFileSync(join(certDir, "key.pem")), cert: readFileSync(join(certDir, "cert.pem")) },
    (req, res) => {
      hits.push(`foreign ${req.url}`);
      res.writeHead(200, { "content-type": "text/html" }).end(foreignPage(`${BRIDGE}/viewer_key_set`));
    },
  );
  const record = (name) => (req, res) => {
    hits.push(`${name} ${req.method} ${req.url}`);
    res.writeHead(200, { "access-control-allow-origin": "*", "content-type": "text/javascript" });
    res.end("window.foreignScriptRan = true;");
  };
  loopback = createServer(record("127.0.0.1"));
  loopbackOther = createServer(record("127.0.0.2"));
  await Promise.all([
    new Promise((r) => foreign.listen(0, "127.0.0.1", r)),
    new Promise((r) => loopback.listen(0, "127.0.0.1", r)),
    new Promise((r) => loopbackOther.listen(0, "127.0.0.2", r)),
  ]);
  host = await Host.start({ acceptInsecureCerts: true });
});

after(async () => {
  await host?.stop();
  for (const server of [foreign, loopback, loopbackOther]) server?.close();
  if (certDir) rmSync(certDir, { recursive: true, force: true });
});

/** The viewer key: the probe for side effects, since a body-less viewer_key_set clears it. */
async function armProbe() {
  await host.ok("viewer_key_set", { value: "probe" });
}
async function probeUntouched() {
  assert.equal(await host.ok("viewer_key_get"), "probe", "a refused call changed the viewer key");
}

describe("the bridge gate", () => {
  test("a POST from the app's own document is served", async () => {
    const r = await host.page(async (bridge) => {
      const res = await fetch(`${bridge}/app.name`, { method: "POST", headers: { "content-type": "application/json" }, body: "{}" });
      return [res.status, await res.json()];
    }, BRIDGE);
    assert.deepEqual(r, [200, "vemtra"]);
  });

  test("a GET from the app's own document is refused with no effect", async () => {
    await armProbe();
    const status = await host.page(async (bridge) => {
      try {
        return (await fetch(`${bridge}/viewer_key_set`)).status;
      } catch (e) {
        return `failed: ${e}`;
      }
    }, BRIDGE);
    assert.notEqual(status, 200);
    await probeUntouched();
  });

  test("a foreign page cannot be framed, so it never reaches the bridge", async () => {
    await armProbe();
    const url = `https://127.0.0.1:${foreign.address().port}/foreign`;
    const violations = await host.page(async (src) => {
      const seen = [];
      document.addEventListener("securitypolicyviolation", (e) => seen.push(e.effectiveDirective));
      const frame = document.createElement("iframe");
      frame.src = src;
      document.body.append(frame);
      const deadline = Date.now() + 5000;
      while (!seen.includes("frame-src") && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
      frame.remove();
      return seen;
    }, url);
    assert.ok(violations.includes("frame-src"), JSON.stringify(violations));
    assert.equal(hits.includes("foreign /foreign"), false, "the foreign page was requested");
    await probeUntouched();
  });

  test("a top-level navigation to the bridge runs nothing", async () => {
    await armProbe();
    // The host drops the navigation, so no load ever finishes: wait briefly.
    await host.session.request("POST", "/timeouts", { pageLoad: 2000 });
    try {
      await host.session.navigate(`${BRIDGE}/viewer_key_set`);
    } catch {
      // refusing the navigation outright is fine too
    }
    await host.session.navigate(`${APP}/index.html`).catch(() => {});
    await host.session.request("POST", "/timeouts", { pageLoad: 15_000 });
    await host.inject();
    await probeUntouched();
  });

  test("the page cannot send its window to another site", async () => {
    await armProbe();
    const url = `https://127.0.0.1:${foreign.address().port}/top`;
    await host.page((target) => {
      location.href = target;
    }, url);
    // Without the host's stop, the foreign page loads well within this time.
    await sleep(1500);
    assert.equal(hits.includes("foreign /top"), false, "the navigation's request went out");
    assert.equal(await host.session.execute(() => location.origin), APP);
    await probeUntouched();
  });

  test("nothing outside the permitted set exists", async () => {
    for (const name of ["window.show", "window.set_size", "window.set_position", "clipboard.read_text",
      "global_shortcut.register", "shell.execute", "fs.read_file", "viewer_key_get/extra", "VIEWER_KEY_GET"]) {
      const r = await host.call(name, {});
      assert.equal(r.ok, false, name);
    }
    for (const url of ["file:///etc/passwd", "javascript:alert(1)", "smb://127.0.0.1/share", "/usr/bin/xterm"]) {
      const r = await host.call("opener.open_url", { url });
      assert.equal(r.ok, false, url);
    }
  });
});

describe("the content-security policy", () => {
  test("every served page carries the policy, directive by directive", async () => {
    const headers = await host.page(async (app) => {
      const res = await fetch(`${app}/index.html`);
      return [res.headers.get("content-security-policy"), (await fetch(`${app}/no/such/page`)).headers.get("content-security-policy")];
    }, APP);
    assert.deepEqual(headers, [CSP, CSP]);
  });

  test("inline script and foreign script do not run", async () => {
    const r = await host.page(async (port) => {
      const violations = [];
      document.addEventListener("securitypolicyviolation", (e) => violations.push(e.effectiveDirective));
      const inline = document.createElement("script");
      inline.textContent = "window.inlineRan = true;";
      document.head.append(inline);
      const remote = document.createElement("script");
      remote.src = `http://127.0.0.1:${port}/x.js`;
      const settled = new Promise((resolve) => {
        remote.onload = () => resolve("loaded");
        remote.onerror = () => resolve("error");
      });
      document.head.append(remote);
      const outcome = await settled;
      await new Promise((resolve) => setTimeout(resolve, 100));
      return { inlineRan: window.inlineRan === true, foreignRan: window.foreignScriptRan === true, outcome, violations };
    }, loopback.address().port);
    assert.equal(r.inlineRan, false);
    assert.equal(r.foreignRan, false);
    assert.equal(r.outcome, "error");
    assert.ok(r.violations.filter((d) => d.startsWith("script-src")).length >= 2, JSON.stringify(r.violations));
    assert.equal(hits.some((h) => h.endsWith("/x.js")), false, "the script was never requested");
  });

  test("connections go only where connect-src allows", async () => {
    const r = await host.page(async (allowed, denied) => {
      const attempt = (url) => fetch(url).then((res) => res.status, () => "blocked");
      return [await attempt(allowed), await attempt(denied)];
    }, `http://127.0.0.1:${loopback.address().port}/allowed`, `http://127.0.0.2:${loopbackOther.address().port}/denied`);
    assert.deepEqual(r, [200, "blocked"]);
    assert.ok(hits.includes("127.0.0.1 GET /allowed"));
    assert.equal(hits.some((h) => h.startsWith("127.0.0.2")), false, "the foreign connection was never made");
  });
});
