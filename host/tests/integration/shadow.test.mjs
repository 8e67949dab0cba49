// The window's shadow under a compositing manager: the window draws it in a
// transparent margin around what the user sees as the window, tells the
// window manager that margin's size, and is still placed and sized by its
// visible part, as the Client asks. Without a compositor there is no margin
// (window.test.mjs: the window is exactly its client area).
import assert from "node:assert/strict";

import { Host } from "./lib/host.mjs";
import { sh, waitFor, windowInfo } from "./lib/desktop.mjs";
import { spawnOwned, stopChild } from "./lib/procs.mjs";
import { screenImage } from "./lib/screenshot.mjs";
import { after, before, test } from "./lib/suite.mjs";

const kMargin = 12;
let compositor;
let host;

before(async () => {
  // It composites without shadows of its own: every shadow seen is the window's.
  compositor = spawnOwned("xcompmgr", [], { stdio: "ignore" });
  // It names its window just before it takes the compositing selection.
  await waitFor(
    () => sh("xdotool", ["search", "--name", "^xcompmgr$"]).catch(() => ""),
    "the compositing manager",
  );
  host = await Host.start();
});

after(async () => {
  await host?.stop();
  if (compositor) await stopChild(compositor);
});

/** _GTK_FRAME_EXTENTS of a window as [left, right, top, bottom], or null. */
async function frameExtents(id) {
  const out = await sh("xprop", ["-id", String(id), "_GTK_FRAME_EXTENTS"]);
  const m = out.match(/= (\d+), (\d+), (\d+), (\d+)/);
  return m ? m.slice(1).map(Number) : null;
}

/** The window as the Client is told it is. */
async function visibleBox() {
  return { ...(await host.ok("window.outer_position")), ...(await host.ok("window.outer_size")) };
}

/** The screen as the compositor drew it: pixel(x, y) answers [r, g, b]. */
async function screen() {
  const { width, rgb } = await screenImage();
  return (x, y) => [...rgb.subarray((y * width + x) * 3, (y * width + x) * 3 + 3)];
}

const brightness = ([r, g, b]) => (r + g + b) / 3;

/**
 * Checks that the margin around `box` is the window's and holds a shadow:
 * on each side, right outside the box the screen is clearly darker than far
 * from it, and it lightens towards the margin's edge.
 */
async function assertShadowAround(box) {
  const id = await host.mainWindow();
  const x11 = await windowInfo(id);
  assert.deepEqual(await frameExtents(id), [kMargin, kMargin, kMargin, kMargin]);
  assert.deepEqual(
    { x: x11.x, y: x11.y, width: x11.width, height: x11.height },
    {
      x: box.x - kMargin,
      y: box.y - kMargin,
      width: box.width + 2 * kMargin,
      height: box.height + 2 * kMargin,
    },
    "the X window is the visible window and the margin around it",
  );
  const pixel = await screen();
  const midX = box.x + Math.floor(box.width / 2);
  const midY = box.y + Math.floor(box.height / 2);
  // [a point on the side, the step outwards]
  const sides = {
    left: [[box.x, midY], [-1, 0]],
    right: [[box.x + box.width - 1, midY], [1, 0]],
    top: [[midX, box.y], [0, -1]],
    bottom: [[midX, box.y + box.height - 1], [0, 1]],
  };
  for (const [side, [[x, y], [dx, dy]]] of Object.entries(sides)) {
    const at = (d) => brightness(pixel(x + dx * d, y + dy * d));
    const inside = at(0);
    const touching = at(1);
    const halfway = at(kMargin / 2);
    const beyond = at(kMargin + 8);
    assert.ok(inside < 0x18, `${side}: the page's black edge is inside the box (${inside})`);
    assert.ok(touching > inside, `${side}: the box ends at its edge (${touching} ≤ ${inside})`);
    assert.ok(touching < beyond - 24, `${side}: shadow next to the window (${touching} vs ${beyond})`);
    assert.ok(touching < halfway && halfway < beyond, `${side}: the shadow fades outwards`);
  }
}

test("a shadow in a margin the window manager is told of; the Client sees the visible window", async () => {
  await waitFor(async () => (await windowInfo(await host.mainWindow())).mapState === "IsViewable", "the main window");
  const start = await visibleBox();
  assert.deepEqual(
    { width: start.width, height: start.height },
    { width: 520, height: 300 },
  );
  assert.deepEqual(await host.ok("window.inner_size"), { width: 520, height: 300 });
  await waitFor(
    async () => (await assertShadowAround(start), true),
    "the shadow drawn at start",
  );

  // The main screen's resize keeps the visible window's centre.
  await host.ok("resize_window", { width: 440, height: 600, resizable: true, durationMs: 0 });
  const resized = await visibleBox();
  assert.deepEqual({ width: resized.width, height: resized.height }, { width: 440, height: 600 });
  assert.ok(Math.abs(resized.x + 220 - (start.x + 260)) <= 1, `centre x ${resized.x}`);
  assert.ok(Math.abs(resized.y + 300 - (start.y + 150)) <= 1, `centre y ${resized.y}`);
  assert.deepEqual(
    await host.session.execute(() => [innerWidth, innerHeight]),
    [440, 600],
    "the page fills the visible window",
  );
  await waitFor(
    async () => (await assertShadowAround(resized), true),
    "the shadow drawn after the resize",
  );

  // Maximised, the window meets the screen's edges: no margin, so the page
  // fills the work area; restored, the shadow comes back around the old box.
  const id = await host.mainWindow();
  const area = await host.ok("window.work_area");
  await host.ok("window.toggle_maximize");
  await waitFor(async () => {
    const extents = await frameExtents(id);
    const info = await windowInfo(id);
    return (
      (extents === null || extents.every((v) => v === 0)) &&
      info.width === area.width &&
      info.height === area.height
    );
  }, "the maximised window without a margin");
  assert.deepEqual(await visibleBox(), area);
  await host.ok("window.toggle_maximize");
  await waitFor(
    async () => (await assertShadowAround(resized), true),
    "the shadow back around the restored window",
  );
});
