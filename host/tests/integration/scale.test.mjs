// The main window on a scaled display (GDK_SCALE=2, the integer scaling X11
// offers): sizes are logical pixels, the desktop sees physical ones.
import assert from "node:assert/strict";

import { Host } from "./lib/host.mjs";
import { waitFor, windowInfo } from "./lib/desktop.mjs";
import { after, before, test } from "./lib/suite.mjs";

let host;
let main;
before(async () => {
  host = await Host.start({ env: { GDK_SCALE: "2" } });
  main = await host.mainWindow();
  await waitFor(async () => (await windowInfo(main)).mapState === "IsViewable", "the main window");
});
after(async () => {
  await host?.stop();
});

test("520 × 300 logical pixels are 1040 × 600 physical ones", async () => {
  const info = await windowInfo(main);
  assert.deepEqual([info.width, info.height], [1040, 600]);
  assert.equal(await host.ok("window.scale_factor"), 2);
  assert.deepEqual(await host.ok("window.inner_size"), { width: 1040, height: 600 });
});

test("resize_window takes logical pixels and keeps the centre", async () => {
  const start = await windowInfo(main);
  await host.ok("resize_window", { width: 300, height: 200, resizable: true, minWidth: 150, minHeight: 100 });
  const end = await windowInfo(main);
  assert.deepEqual([end.width, end.height], [600, 400]);
  assert.equal(end.x + 300, start.x + start.width / 2);
  assert.equal(end.y + 200, start.y + start.height / 2);
});
