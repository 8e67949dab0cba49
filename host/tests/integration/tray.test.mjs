// The tray as a panel drives it over D-Bus (StatusNotifierItem and its
// dbusmenu): the left-click toggle, "Show vemtra", the capture items that
// pause and resume through the Client and the tooltip that says so, and
// "Quit" ending the product binary with status 0, after which a new start
// opens a fresh window.
import assert from "node:assert/strict";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { mainWindowOf, productBinary } from "./lib/host.mjs";
import { activeWindow, sh, waitFor, windowInfo } from "./lib/desktop.mjs";
import { spawnOwned, stopChild } from "./lib/procs.mjs";
import { after, before, test } from "./lib/suite.mjs";

let home;
let host; // the child process of the product binary

async function startProduct() {
  const child = spawnOwned(productBinary, [], {
    stdio: ["ignore", "ignore", "pipe"],
    env: { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, ".config") },
  });
  child.stderrText = "";
  child.stderr.on("data", (c) => (child.stderrText += c));
  host = child;
  await waitFor(async () => (await windowInfo(await mainWindow())).mapState === "IsViewable", "main shown");
}

// The item's bus name and its menu are exported from the main loop, a moment
// after the window shows.
const trayReady = () => waitFor(async () => (await menuItems()).length > 0, "the tray menu on the bus");

// Looked up on every use: an id kept from the start goes stale if the window
// is ever re-created, and the product's other windows carry the title too.
const mainWindow = () => mainWindowOf(host.pid);

function tray(path, method, ...args) {
  return sh("gdbus", ["call", "--session", "--dest", `org.kde.StatusNotifierItem-${host.pid}-1`,
    "--object-path", path, "--method", method, "--", ...args]);
}

/** The menu items as [id, label] pairs, separators as [id, "-"]. */
async function menuItems() {
  const layout = await tray("/StatusNotifierMenu", "com.canonical.dbusmenu.GetLayout", "0", "-1", "[]");
  return [...layout.matchAll(/<\((\d+), \{'(label|type)': <'([^']*)'>/g)].map((m) =>
    [Number(m[1]), m[2] === "type" && m[3] === "separator" ? "-" : m[3]]);
}

async function click(label) {
  const [id] = (await menuItems()).find(([, l]) => l === label);
  await tray("/StatusNotifierMenu", "com.canonical.dbusmenu.Event", String(id), "clicked", "<0>", "0");
}

const leftClick = () => tray("/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", "0", "0");
const mapState = async () => (await windowInfo(await mainWindow())).mapState;
const waitMapState = (state) => waitFor(async () => (await mapState()) === state, `main ${state}`);

before(async () => {
  home = await mkdtemp(join(tmpdir(), "vemtra-tray-home-"));
  await startProduct();
  await trayReady();
});
after(async () => {
  if (host) await stopChild(host);
  await rm(home, { recursive: true, force: true });
});

test("the tray offers the title and the menu", async () => {
  const props = await tray("/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", "Title");
  assert.match(props, /'vemtra'/);
  assert.deepEqual((await menuItems()).map(([, label]) => label), [
    "Show vemtra",
    "-",
    "pause for 10 minutes",
    "pause until I resume",
    "resume",
    "-",
    "Quit",
  ]);
});

/** The tooltip's title, as a panel reads it again after NewToolTip. */
async function tooltip() {
  const reply = await tray("/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", "ToolTip");
  return /\], '([^']*)', ''\)>,\)$/.exec(reply.trim())?.[1] ?? reply;
}

/**
 * Chooses the capture item `label` until the tooltip matches `expected`: the
 * items reach the Client's page, which may still be loading after the
 * window shows, and each item may be chosen again without harm.
 */
const chooseUntil = (label, expected) =>
  waitFor(async () => {
    await click(label);
    return expected.test(await tooltip());
  }, `the tooltip after "${label}"`);

test("the capture items pause and resume capture in the Client, and the tooltip says so", async () => {
  await chooseUntil("pause until I resume", /^vemtra · paused until you resume$/);
  await chooseUntil("resume", /^vemtra$/);
  await chooseUntil("pause for 10 minutes", /^vemtra · paused until \d\d:\d\d$/);
  await chooseUntil("resume", /^vemtra$/);
});

test("a left click hides a shown window and reveals a hidden one", async () => {
  await leftClick();
  await waitMapState("IsUnMapped");
  await leftClick();
  await waitMapState("IsViewable");
  await waitFor(async () => (await activeWindow()) === (await mainWindow()), "focus on main");
});

test("a left click restores a minimised window", async () => {
  await sh("xdotool", ["windowminimize", "--sync", String(await mainWindow())]);
  await leftClick();
  await waitMapState("IsViewable");
  await waitFor(async () => (await activeWindow()) === (await mainWindow()), "focus on main");
});

// Hidden by the tray itself: the close key is the window test's business, and
// here it would only add the window manager's focus bookkeeping to the wait.
test('"Show vemtra" reveals the hidden window', async () => {
  await leftClick();
  await waitMapState("IsUnMapped");
  await click("Show vemtra");
  await waitMapState("IsViewable");
});

test('"Quit" ends with status 0; the next start opens a fresh 520 × 300 window', async () => {
  const exited = new Promise((resolve) => host.once("exit", (code, signal) => resolve({ code, signal })));
  await click("Quit");
  assert.deepEqual(await exited, { code: 0, signal: null });
  await startProduct();
  const info = await windowInfo(await mainWindow());
  assert.deepEqual([info.width, info.height, info.mapState], [520, 300, "IsViewable"]);
  assert.equal(host.stderrText, "", "a clean start says nothing");
});
