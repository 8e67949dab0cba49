// Whether a tray shows the icon decides whether the Client offers its own
// way to quit: the host asks the panel's StatusNotifierWatcher (here a small
// fake of one) whether a host shows the items, and follows it as hosts come
// and go.
import { join } from "node:path";

import { Host } from "../integration/lib/host.mjs";
import { waitFor } from "../integration/lib/desktop.mjs";
import { spawnOwned, stopChild } from "../integration/lib/procs.mjs";
import { after, test } from "../integration/lib/suite.mjs";

let watcher;
let host;
after(async () => {
  await host?.stop();
  if (watcher) {
    watcher.stdin.end();
    await stopChild(watcher);
  }
});

test("the tray is reported shown while a panel hosts it, and not once the panel leaves", async () => {
  watcher = spawnOwned(join(import.meta.dirname, "fake_tray_watcher.py"), [], { stdio: ["pipe", "pipe", "inherit"] });
  watcher.output = "";
  watcher.stdout.on("data", (c) => (watcher.output += c));
  await waitFor(() => watcher.output.includes("ready"), "the fake watcher", 10_000);

  host = await Host.start();
  await host.page(async () => {
    window.desktopEvents = [];
    await window.vemtraHost.listen("desktop-changed", (facts) => window.desktopEvents.push(facts.trayShown));
  });
  await waitFor(() => watcher.output.includes("registered org.kde.StatusNotifierItem-"), "the item registered", 10_000);
  await waitFor(async () => (await host.ok("app.desktop")).trayShown === true, "the tray shown", 10_000);

  watcher.stdin.write("leave\n");
  await waitFor(async () => (await host.ok("app.desktop")).trayShown === false, "the tray gone", 10_000);
  // The page hears the change too, without asking.
  await waitFor(async () => (await host.session.execute(() => window.desktopEvents)).at(-1) === false, "the event");
});
