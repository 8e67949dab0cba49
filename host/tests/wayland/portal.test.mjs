// The global shortcut on a Wayland desktop goes through the desktop
// portal's GlobalShortcuts interface, here a small fake of it on the
// session's private bus: the host binds Ctrl+Shift+V there, a press arrives
// as Activated and shows the main window, and a user who refuses the
// shortcut leaves a host that runs on without it and says so.
import assert from "node:assert/strict";
import { join } from "node:path";

import { Host } from "../integration/lib/host.mjs";
import { waitFor } from "../integration/lib/desktop.mjs";
import { spawnOwned, stopChild } from "../integration/lib/procs.mjs";
import { after, test } from "../integration/lib/suite.mjs";

const fakePortal = join(import.meta.dirname, "fake_portal.py");

let portal;
let host;

async function startPortal(mode) {
  portal = spawnOwned(fakePortal, [mode], { stdio: ["pipe", "pipe", "inherit"] });
  portal.output = "";
  portal.stdout.on("data", (c) => (portal.output += c));
  await waitFor(() => portal.output.includes("ready"), "the fake portal", 10_000);
}

async function stopAll() {
  await host?.stop();
  host = undefined;
  if (portal) {
    portal.stdin.end();
    await stopChild(portal);
    portal = undefined;
  }
}
after(stopAll);

const facts = () => host.ok("app.desktop");

test("the shortcut is bound through the portal and a press shows the window", async () => {
  await startPortal("accept");
  host = await Host.start();
  await waitFor(() => portal.output.includes("bound show CTRL+SHIFT+v"), "the binding", 10_000);
  // No panel hosts tray icons here, so the Client is told to offer its own way out;
  // nor does the clipboard of a Wayland session tell which program copied.
  await waitFor(async () => (await facts()).shortcutWorks === true, "the shortcut settled", 10_000);
  assert.deepEqual(await facts(), { trayShown: false, shortcutWorks: true, clipboardOwners: false });

  await host.ok("window.hide");
  assert.equal(await host.ok("window.is_visible"), false);
  portal.stdin.write("activate show\n");
  await waitFor(() => host.ok("window.is_visible"), "the window shown by the shortcut", 10_000);
  await stopAll();
});

test("a refused shortcut is not fatal: the host runs on and reports it", async () => {
  await startPortal("refuse");
  host = await Host.start();
  await waitFor(async () => (await facts()).shortcutWorks === false, "the refusal", 10_000);
  // Still answering, and a press the portal might send anyway does nothing harmful.
  portal.stdin.write("activate show\n");
  assert.equal(await host.ok("app.name"), "vemtra");
  assert.ok(host.alive());
  await stopAll();
});
