// The main window as the desktop sees it: size, place and frame at start,
// the close rule, the Ctrl+Shift+V toggle, resize_window and the handover of
// a second start. Runs under a window manager (see run).
import assert from "node:assert/strict";

import { Host, productBinary } from "./lib/host.mjs";
import {
  activate,
  activeWindow,
  key,
  normalHints,
  rootSize,
  sh,
  waitFor,
  windowInfo,
  windowsOf,
} from "./lib/desktop.mjs";
import { spawnOwned, stopChild } from "./lib/procs.mjs";
import { after, before, describe, test } from "./lib/suite.mjs";

let host;
before(async () => {
  host = await Host.start();
  await waitFor(async () => (await mapState()) === "IsViewable", "the main window");
});
after(async () => {
  await host?.stop();
});

// Looked up on every use, so a re-created window is still found.
const mainWindow = () => host.mainWindow();
const mapState = async () => (await windowInfo(await mainWindow())).mapState;
const waitMapState = (state) => waitFor(async () => (await mapState()) === state, `main ${state}`);

/** The min/max size lines of WM_NORMAL_HINTS, as [w, h] pairs or null. */
async function sizeHints() {
  const hints = await normalHints(await mainWindow());
  const pair = (label) => {
    const m = hints.match(new RegExp(`program specified ${label} size: (\\d+) by (\\d+)`));
    return m ? [Number(m[1]), Number(m[2])] : null;
  };
  return { min: pair("minimum"), max: pair("maximum") };
}

function resize(args) {
  return host.call("resize_window", args);
}

describe("at start", () => {
  test("520 × 300 client area, centred, frameless, not resizable", async () => {
    const info = await windowInfo(await mainWindow());
    const root = await rootSize();
    assert.equal(info.width, 520);
    assert.equal(info.height, 300);
    assert.ok(Math.abs(info.x - (root.width - 520) / 2) <= 1, `x ${info.x}`);
    assert.ok(Math.abs(info.y - (root.height - 300) / 2) <= 1, `y ${info.y}`);
    // The window manager draws no frame around an undecorated window.
    const extents = await sh("xprop", ["-id", String(await mainWindow()), "_NET_FRAME_EXTENTS"]);
    assert.match(extents, /= 0, 0, 0, 0/);
    // Nor does the window keep a margin for a shadow: nothing composites here.
    const shadow = await sh("xprop", ["-id", String(await mainWindow()), "_GTK_FRAME_EXTENTS"]);
    assert.match(shadow, /not found|no such atom/);
    assert.deepEqual(await sizeHints(), { min: [520, 300], max: [520, 300] });
    await waitFor(async () => (await activeWindow()) === (await mainWindow()), "focus at start");
  });
});

describe("close, hide and reveal", () => {
  test("a close request (Alt+F4) hides; the process stays", async () => {
    await activate(await mainWindow());
    await key("alt+F4");
    await waitMapState("IsUnMapped");
    assert.ok(host.alive());
    assert.equal(await host.session.execute(() => document.readyState), "complete");
  });

  test("Ctrl+Shift+V reveals with the same document, focused", async () => {
    await host.session.execute(() => (window.kept = "state"));
    await key("ctrl+shift+v");
    await waitMapState("IsViewable");
    await waitFor(async () => (await activeWindow()) === (await mainWindow()), "focus on main");
    assert.equal(await host.session.execute(() => window.kept), "state");
  });

  test("Ctrl+Shift+V hides a visible focused window, and reveals it again", async () => {
    await key("ctrl+shift+v");
    await waitMapState("IsUnMapped");
    await key("ctrl+shift+v");
    await waitMapState("IsViewable");
  });

  test("Ctrl+Shift+V brings a window that lies behind another to the front", async () => {
    const other = spawnOwned("xmessage", ["-center", "in front of vemtra"], { stdio: "ignore" });
    try {
      const otherWindow = await waitFor(async () => {
        try {
          // xmessage sets no _NET_WM_PID; find it by its class.
          return Number((await sh("xdotool", ["search", "--onlyvisible", "--classname", "^xmessage$"])).split("\n")[0]);
        } catch {
          return 0;
        }
      }, "the other window");
      await activate(otherWindow);
      await key("ctrl+shift+v");
      await waitFor(async () => (await activeWindow()) === (await mainWindow()), "focus back on main");
      assert.equal(await mapState(), "IsViewable");
    } finally {
      await stopChild(other);
    }
  });

  test("a second start hands over to the running copy and exits 0", async () => {
    await activate(await mainWindow());
    await key("alt+F4");
    await waitMapState("IsUnMapped");
    const second = spawnOwned(productBinary, ["some", "argument"], { stdio: ["ignore", "pipe", "pipe"] });
    let output = "";
    second.stdout.on("data", (c) => (output += c));
    second.stderr.on("data", (c) => (output += c));
    const code = await new Promise((resolve) => second.on("exit", resolve));
    assert.equal(code, 0, output);
    await waitMapState("IsViewable");
    await waitFor(async () => (await activeWindow()) === (await mainWindow()), "focus on main");
    assert.ok(host.alive());
  });
});

describe("resize_window", () => {
  test("bad arguments fail before anything moves", async () => {
    const start = await windowInfo(await mainWindow());
    const base = { width: 440, height: 600, resizable: true, minWidth: null, minHeight: null };
    for (const [args, pattern] of [
      [{ ...base, durationMs: 280.5 }, /durationMs/],
      [{ ...base, durationMs: -16 }, /durationMs/],
      [{ ...base, durationMs: "280" }, /durationMs/],
      [{ ...base, width: "440", durationMs: 0 }, /width/],
      [{ ...base, resizable: "yes", durationMs: 0 }, /resizable/],
      [{ height: 600, resizable: true }, /width/],
    ]) {
      const r = await resize(args);
      assert.equal(r.ok, false, JSON.stringify(args));
      assert.match(r.error, pattern);
      assert.match(r.error, /resize_window/);
    }
    assert.deepEqual(await windowInfo(await mainWindow()), start);
  });

  test("animates to the target, keeps the centre, then applies resizable and the minimum", async () => {
    const start = await windowInfo(await mainWindow());
    const r = await resize({ width: 440, height: 600, resizable: true, minWidth: 360, minHeight: 420, durationMs: 280 });
    assert.deepEqual(r, { ok: true, value: null });
    const end = await windowInfo(await mainWindow());
    assert.equal(end.width, 440);
    assert.equal(end.height, 600);
    assert.ok(Math.abs(end.x + 220 - (start.x + start.width / 2)) <= 1, "horizontal centre kept");
    assert.ok(Math.abs(end.y + 300 - (start.y + start.height / 2)) <= 1, "vertical centre kept");
    const hints = await sizeHints();
    assert.deepEqual(hints.min, [360, 420]);
    assert.equal(hints.max, null, "resizable: no maximum");
  });

  test("the current size changes nothing visible but still applies the flags", async () => {
    const start = await windowInfo(await mainWindow());
    await host.ok("resize_window", { width: 440, height: 600, resizable: false, minWidth: 360 });
    assert.deepEqual(await windowInfo(await mainWindow()), start);
    // Only minWidth given: no minimum; not resizable: fixed at its size.
    assert.deepEqual(await sizeHints(), { min: [440, 600], max: [440, 600] });
  });

  // From one fixed size to another in a single step: the window must not
  // keep its first size, nor the size it had before the step.
  test("durationMs 0 jumps to a fixed size smaller than the first one", async () => {
    await host.ok("resize_window", { width: 480, height: 260, resizable: false, durationMs: 0 });
    // The window manager applies the step on its own time; a window that kept
    // either earlier size never gets there.
    const size = async () => {
      const info = await windowInfo(await mainWindow());
      return [info.width, info.height];
    };
    await waitFor(async () => (await size()).join("×") === "480×260", "the window at 480 × 260", 5000, 50).catch(
      () => undefined,
    );
    assert.deepEqual(await size(), [480, 260]);
    assert.deepEqual(await sizeHints(), { min: [480, 260], max: [480, 260] });
  });

  test("the window is kept inside the work area", async () => {
    await host.ok("resize_window", { width: 400, height: 300, resizable: true, durationMs: 32 });
    await sh("xdotool", ["windowmove", "--sync", String(await mainWindow()), "0", "0"]);
    await waitFor(async () => (await windowInfo(await mainWindow())).x === 0, "the move");
    await host.ok("resize_window", { width: 800, height: 500, resizable: true, durationMs: 32 });
    const info = await windowInfo(await mainWindow());
    // Keeping the centre would put the left and top edges at −200 and −100.
    assert.deepEqual([info.x, info.y, info.width, info.height], [0, 0, 800, 500]);
  });
});

describe("the viewer window", () => {
  const viewerWindow = async () => {
    const ids = await windowsOf(host.pid, "report.pdf");
    return ids.length > 0 ? ids[0] : null;
  };

  test("is created once, centred and resizable, beside the main window", async () => {
    assert.deepEqual(await host.call("window.create_viewer", { title: "report.pdf" }), { ok: true, value: null });
    const viewer = await waitFor(viewerWindow, "the viewer window");
    await waitFor(async () => (await windowInfo(viewer)).mapState === "IsViewable", "viewer shown");
    const info = await windowInfo(viewer);
    const root = await rootSize();
    assert.deepEqual([info.width, info.height], [960, 720]);
    assert.ok(Math.abs(info.x - (root.width - 960) / 2) <= 1 && Math.abs(info.y - (root.height - 720) / 2) <= 1);
    assert.deepEqual(await host.ok("window.labels"), ["main", "viewer"]);
    assert.deepEqual(await host.call("window.create_viewer", { title: "again" }),
      { ok: false, error: "a window labelled viewer already exists" });
    assert.equal(await host.ok("window.is_visible", { label: "viewer" }), true);
    assert.equal(await host.ok("window.is_resizable", { label: "viewer" }), true);
  });

  test("its page becomes the viewer screen and shares the host with the main window", async () => {
    await host.ok("viewer_key_set", { value: "set by main" });
    const main = await host.session.request("GET", "/window");
    const viewer = (await host.session.request("GET", "/window/handles")).find((h) => h !== main);
    assert.ok(viewer, "the driver sees the viewer's page");
    await host.session.request("POST", "/window", { handle: viewer });
    try {
      await host.inject();
      assert.equal(await host.session.execute(() => window.vemtraHost.currentWindowLabel()), "viewer");
      // The viewer screen, with no file handed over yet.
      assert.equal(
        await host.session.execute(() => document.querySelector("#app .viewer .viewer-title")?.textContent ?? null),
        "viewer",
      );
      assert.equal(await host.ok("viewer_key_get"), "set by main");
      await host.ok("viewer_key_set", { value: "set by viewer" });
    } finally {
      await host.session.request("POST", "/window", { handle: main });
    }
    assert.equal(await host.ok("viewer_key_get"), "set by viewer");
  });

  test("a close request closes the viewer instead of hiding it, and its file key goes with it", async () => {
    await host.ok("viewer_key_set", { value: '{"id":"c1","key":"k","nonce":"n"}' });
    const viewer = await viewerWindow();
    await activate(viewer);
    await key("alt+F4");
    await waitFor(async () => (await viewerWindow()) === null, "the viewer to be destroyed");
    assert.deepEqual(await host.ok("window.labels"), ["main"]);
    assert.equal(await host.ok("viewer_key_get"), null);
    assert.deepEqual(await host.call("window.is_visible", { label: "viewer" }),
      { ok: false, error: "no window labelled viewer" });
    assert.equal(await mapState(), "IsViewable", "the main window stays");
  });
});
