// GNOME (headless mutter) offers no data-control protocol: the host keeps
// its X11 clipboard source there, and mutter passes Wayland copies on to X11
// programs through XWayland, so they still arrive. Pins that behaviour.
import assert from "node:assert/strict";
import { join } from "node:path";

import { Host } from "../integration/lib/host.mjs";
import { waitFor } from "../integration/lib/desktop.mjs";
import { spawnOwned } from "../integration/lib/procs.mjs";
import { after, before, test } from "../integration/lib/suite.mjs";
import { wlCopy } from "./lib.mjs";

let keyboard;
let host;
before(async () => {
  assert.ok(process.env.WAYLAND_DISPLAY, "runs under a Wayland compositor");
  keyboard = spawnOwned(join(import.meta.dirname, "mutter_keyboard.py"), [], { stdio: ["pipe", "pipe", "inherit"] });
  let out = "";
  keyboard.stdout.on("data", (c) => (out += c));
  await waitFor(() => out.includes("ready"), "a keyboard on mutter's seat", 10_000);
  host = await Host.start();
  await host.page(async () => {
    window.clips = [];
    await window.vemtraHost.listen("clipboard-text", (text) => window.clips.push(text));
  });
});
after(async () => {
  await host?.stop();
  keyboard?.stdin.end();
});

test("a Wayland copy reaches the page through XWayland", async () => {
  await wlCopy("copied on GNOME");
  await waitFor(async () => (await host.session.execute(() => window.clips)).length > 0, "the report", 5000);
  assert.deepEqual(await host.session.execute(() => window.clips), ["copied on GNOME"]);
});
