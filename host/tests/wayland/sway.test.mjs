// The clipboard on a wlroots desktop (headless sway): the host watches and
// writes through the data-control protocol, so it sees copies of Wayland
// programs whichever window has the focus, and even while its own window is
// hidden, which an X11 client through XWayland cannot. Seen from the page,
// with the Client's own capture path deciding what becomes a clip.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { setTimeout as sleep } from "node:timers/promises";

import { Host } from "../integration/lib/host.mjs";
import { activate, sh, copyText as x11Copy, waitFor } from "../integration/lib/desktop.mjs";
import { spawnOwned } from "../integration/lib/procs.mjs";
import { after, before, test } from "../integration/lib/suite.mjs";
import { captureBundle, wlCopy, wlCopyOffers } from "./lib.mjs";

// A change that must not be reported gets this long to show up.
const QUIET_MS = 1200;
// A 1 × 1 PNG.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==",
  "base64",
);

let host;
before(async () => {
  assert.ok(process.env.WAYLAND_DISPLAY, "runs under a Wayland compositor");
  await wlCopy("on the clipboard before the start");
  host = await Host.start();
  await host.session.execute(await captureBundle());
  await host.page(async () => {
    window.reported = [];
    window.captured = [];
    window.pictures = [];
    await window.vemtraHost.listen("clipboard-text", (text) => window.reported.push(text));
    await window.vemtraHost.listen("clipboard-picture", (picture) => window.pictures.push(picture));
    // The capture path with a store that only records what it is given.
    const store = {
      getSnapshot: () => ({ latest: null }),
      push: async (text) => void window.captured.push(text),
    };
    window.vemtraHost.startCapture(store, () => undefined);
  });
});
after(async () => {
  await host?.stop();
});

const seen = () => host.session.execute(() => ({ reported: window.reported, captured: window.captured }));

test("copies reach the page through the data-control protocol", async () => {
  const text = "text/plain;charset=utf-8";
  const wayland = (t) => wlCopy(t);
  const x11WithFocus = async (t) => {
    await activate(await host.mainWindow());
    await x11Copy(t);
  };
  // XWayland lets X11 programs read the clipboard only while an X11 window
  // has the focus: a Wayland window takes it, and keeps it from here on.
  const waylandWithFocus = async (t) => {
    const ours = await host.mainWindow();
    spawnOwned("zenity", ["--info", "--text=a Wayland window"], {
      stdio: "ignore",
      env: { ...process.env, GDK_BACKEND: "wayland" },
    });
    // The X11 focus leaves our window; xdotool fails where it goes to none.
    const x11Focus = () => sh("xdotool", ["getwindowfocus"]).then(Number, () => 0);
    await waitFor(async () => (await x11Focus()) !== ours, "a Wayland window focused", 10_000);
    await wlCopy(t);
  };
  const rows = [
    // [what, the text, how it is copied, reported, captured]
    ["a Wayland copy", "wayland one", wayland, true, true],
    ["a repeat", "wayland one", wayland, false, false],
    ["an X11 copy while our window has the focus", "x11 one", x11WithFocus, true, true],
    ["a Wayland copy while a Wayland window has the focus", "wayland two", waylandWithFocus, true, true],
    ["the password-manager hint", "hunter2", (t) => wlCopyOffers({ [text]: t, "x-kde-passwordManagerHint": "secret" }), false, false],
    ["an exclusion type", "hunter3", (t) => wlCopyOffers({ [text]: t, ExcludeClipboardContentFromMonitorProcessing: "" }), false, false],
    ["a picture alone", null, () => wlCopy(PNG, "image/png"), false, false],
    // Had the hidden text become the last text, this would count as a repeat.
    ["a hidden text copied openly afterwards", "hunter2", wayland, true, true],
    ["the product's own write", "written by the product", (t) => host.page((w) => window.vemtraHost.copyText(w), t), true, false],
    ["a copy while our window is hidden", "while hidden", async (t) => {
      await host.ok("window.hide");
      await wlCopy(t);
    }, true, true],
  ];
  const reported = [];
  const captured = [];
  for (const [what, copied, copy, isReported, isCaptured] of rows) {
    await copy(copied);
    if (isReported) reported.push(copied);
    if (isCaptured) captured.push(copied);
    if (isReported) {
      await waitFor(async () => (await seen()).reported.length >= reported.length, what, 5000);
    } else {
      await sleep(QUIET_MS);
    }
    assert.deepEqual(await seen(), { reported, captured }, what);
  }
});

test("the page's picture goes on the clipboard through the same protocol", async () => {
  // One red pixel, 8-bit RGBA.
  await host.page(() => window.vemtraHost.writeImage(1, 1, new Uint8Array([255, 0, 0, 255])));
  const types = await sh("wl-paste", ["--list-types"]);
  // The empty type beside it tells our own watcher the picture is ours.
  assert.deepEqual(types.split("\n").filter(Boolean), ["image/png", "application/x-vemtra-own-copy"]);
  const png = await new Promise((done, fail) => {
    execFile("wl-paste", ["--type", "image/png"], { encoding: "buffer", timeout: 15_000 }, (e, out) =>
      e ? fail(e) : done(out),
    );
  });
  assert.equal(png.subarray(1, 4).toString(), "PNG");
  // A picture is not text: nothing more reaches the page.
  const before = await seen();
  await sleep(QUIET_MS);
  assert.deepEqual(await seen(), before);
});

test("another program's picture is told of by its size and handed over once; the page's own is not", async () => {
  const pictures = await host.session.execute(() => window.pictures);
  assert.deepEqual(
    pictures.map((p) => p.size),
    [PNG.length],
    "the picture alone copied above, and not the page's own picture",
  );
  const fetch = (id) =>
    host.page(async (wanted) => {
      try {
        const png = await window.vemtraHost.copiedPicture(wanted);
        return [...new Uint8Array(await png.arrayBuffer())];
      } catch (error) {
        return String(error);
      }
    }, id);
  assert.deepEqual(await fetch(pictures[0].id), [...PNG]);
  assert.equal(await fetch(pictures[0].id), "the picture is no longer on the clipboard");
});
