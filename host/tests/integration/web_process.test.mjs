// The web process: sandboxed away from the user's files, started over with
// a notice when it dies, and offering no engine menu outside text fields.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { Host, mainWindowOf, productBinary } from "./lib/host.mjs";
import { sh, waitFor } from "./lib/desktop.mjs";
import { processTree, spawnOwned, stopChild } from "./lib/procs.mjs";
import { screenshotWindow } from "./lib/screenshot.mjs";
import { after, before, test } from "./lib/suite.mjs";

let host;

before(async () => {
  host = await Host.start();
});

after(async () => {
  await host?.stop();
});

/** The host's web processes (pids as seen from here). */
async function webProcesses() {
  return (await processTree(host.pid)).filter(
    (p) => p.name.startsWith("WebKitWebProc"), // /proc cuts names to 15 characters
  );
}

test("the web process sees nothing of the user's home", async () => {
  const secret = join(host.home, "private-notes.txt");
  await writeFile(secret, "not for pages");
  const [web] = await waitFor(async () => ((await webProcesses()).length > 0 ? webProcesses() : null), "a web process");
  // Its file system as it sees it: the system is there, the home is not.
  const root = `/proc/${web.pid}/root`;
  assert.ok(
    existsSync(`${root}/usr`),
    "the web process's file system can be looked at",
  );
  assert.ok(
    existsSync(`/proc/${host.pid}/root${secret}`),
    "the host itself sees the file",
  );
  assert.equal(
    existsSync(`${root}${secret}`),
    false,
    "the web process sees the file in the home",
  );
});

test("the engine's menu appears in text fields only", async () => {
  const window = await host.mainWindow();
  // A field and a picture side by side over the page, and a record of the
  // right clicks the page saw (so a missing menu is not a missed click).
  const spots = await host.page(() => {
    window.rightClicks = [];
    document.addEventListener("contextmenu", (e) =>
      window.rightClicks.push(e.target.tagName),
    );
    const place = (element, left) => {
      Object.assign(element.style, {
        position: "fixed",
        left: `${left}px`,
        top: "60px",
        width: "120px",
        height: "40px",
        zIndex: 99999,
      });
      document.body.append(element);
      const r = element.getBoundingClientRect();
      return {
        x: Math.round((r.left + r.width / 2) * devicePixelRatio),
        y: Math.round((r.top + r.height / 2) * devicePixelRatio),
      };
    };
    const field = document.createElement("input");
    field.value = "some text";
    const picture = document.createElement("img");
    picture.src =
      "data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACwAAAAAAQABAAACAkQBADs=";
    return { field: place(field, 20), picture: place(picture, 200) };
  });
  // GTK's menus are override-redirect windows of the host's own process.
  const popups = async () => {
    try {
      const out = await sh(
        "xdotool",
        ["search", "--onlyvisible", "--pid", String(host.pid)],
        { env: host.env },
      );
      return out.split("\n").filter(Boolean);
    } catch {
      return []; // xdotool exits 1 when nothing matches
    }
  };
  const rightClick = async ({ x, y }) => {
    await sh("xdotool", [
      "mousemove",
      "--window",
      String(window),
      String(x),
      String(y),
      "click",
      "3",
    ]);
  };
  const quiet = await popups();
  const newPopups = async () =>
    (await popups()).filter((id) => !quiet.includes(id));

  await rightClick(spots.picture);
  await waitFor(
    () => host.session.execute(() => window.rightClicks.includes("IMG")),
    "the page seeing the click",
  );
  // The engine builds its menu right after the page's event: give it that moment.
  await new Promise((r) => setTimeout(r, 500));
  assert.deepEqual(await newPopups(), [], "a menu opened over the picture");

  await rightClick(spots.field);
  const opened = await waitFor(
    async () => ((await newPopups()).length > 0 ? true : null),
    "the field's menu",
    5000,
  );
  assert.ok(opened);
  await sh("xdotool", ["key", "Escape"]);
  await waitFor(
    async () => (await newPopups()).length === 0,
    "the menu to close",
  );
});

// The product binary as a user runs it: WebDriver's session ends with the
// web process it drives, so the window is watched from outside.
test("a killed web process is replaced and the page loaded again", async () => {
  const home = await mkdtemp(join(tmpdir(), "vemtra-crash-home-"));
  const child = spawnOwned(productBinary, [], {
    stdio: ["ignore", "ignore", "pipe"],
    // Its own runtime folder: no handover to the host the other tests drive.
    env: { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, ".config"), XDG_RUNTIME_DIR: home },
  });
  let stderr = "";
  child.stderr.on("data", (c) => (stderr += c));
  try {
    const window = await mainWindowOf(child.pid);
    const webOf = async () => (await processTree(child.pid)).filter((p) => p.name.startsWith("WebKitWebProc"));
    const drawn = async () => {
      const { rgb } = await screenshotWindow(window, join(home, "shot.png"));
      return rgb.some((v) => v > 0x40); // anything but the black background
    };
    await waitFor(async () => (await webOf()).length > 0 && (await drawn()), "the first page drawn", 30_000, 200);
    const first = (await webOf()).map((p) => p.pid);
    for (const pid of first) process.kill(pid, "SIGKILL");
    await waitFor(() => stderr.includes("crashed; reloading"), "the host noticing the crash", 20_000);
    await waitFor(
      async () => (await webOf()).some((p) => !first.includes(p.pid)) && (await drawn()),
      "a new web process drawing the page",
      30_000,
      200,
    );
    assert.equal(child.exitCode, null, "the host runs on");
  } finally {
    await stopChild(child);
    await rm(home, { recursive: true, force: true });
  }
});
