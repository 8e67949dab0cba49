// Start-up failures of the product binary: what it says and how it exits.
import assert from "node:assert/strict";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { binDir, mainWindowOf, productBinary } from "./lib/host.mjs";
import { waitFor, windowInfo } from "./lib/desktop.mjs";
import { spawnOwned, stopChild } from "./lib/procs.mjs";
import { after, before, test } from "./lib/suite.mjs";

let home;
before(async () => {
  home = await mkdtemp(join(tmpdir(), "vemtra-start-home-"));
});
after(async () => {
  await rm(home, { recursive: true, force: true });
});

function start(env) {
  const child = spawnOwned(productBinary, [], {
    stdio: ["ignore", "ignore", "pipe"],
    env: { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, ".config"), ...env },
  });
  child.stderrText = "";
  child.stderr.on("data", (c) => (child.stderrText += c));
  child.exited = new Promise((resolve) => child.once("exit", (code) => resolve(code)));
  return child;
}

test("without a display the host stops with status 101 and says why", async () => {
  const child = start({ DISPLAY: "" });
  assert.equal(await child.exited, 101);
  assert.match(child.stderrText, /^error while running vemtra/m);
});

test("when the configuration thread cannot start, the host stops with status 101 and says why", async () => {
  const refuse =
    process.env.VEMTRA_REFUSE_8MIB_THREADS ?? join(binDir, "../tests/libvemtra-refuse-8mib-threads.so");
  const child = start({ LD_PRELOAD: refuse });
  assert.equal(await child.exited, 101);
  assert.match(child.stderrText, /^unable to create thread with 8MiB stack$/m);
});

test("a shortcut held by another program is reported and the host runs on", async () => {
  const first = start({});
  const runtime = await mkdtemp(join(tmpdir(), "vemtra-runtime-"));
  let second;
  try {
    // The shortcut is registered before the main loop maps the window.
    const firstWindow = await mainWindowOf(first.pid);
    await waitFor(async () => (await windowInfo(firstWindow)).mapState === "IsViewable", "the first window");
    // A copy in another runtime folder does not hand over: it starts, and
    // finds Ctrl+Shift+V taken by the first.
    second = start({ XDG_RUNTIME_DIR: runtime });
    const window = await mainWindowOf(second.pid);
    await waitFor(async () => (await windowInfo(window)).mapState === "IsViewable", "the second window");
    await waitFor(() => second.stderrText.includes("\n"), "the second copy's message");
    assert.match(second.stderrText, /^vemtra: could not register global shortcut: .+\n/);
    assert.equal(second.exitCode, null, "still running");
    assert.equal(first.stderrText.includes("global shortcut"), false);
  } finally {
    if (second) await stopChild(second);
    await stopChild(first);
    await rm(runtime, { recursive: true, force: true });
  }
});
