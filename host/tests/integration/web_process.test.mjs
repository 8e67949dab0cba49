// The web process: sandboxed away from the user's files, started over with
// a notice when it dies, and offering no engine menu outside text fields.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { automationBinary, Host } from "./lib/host.mjs";
import { sh, waitFor } from "./lib/desktop.mjs";
import { processTree, spawnOwned, stopChild } from "./lib/procs.mjs";
import { after, before, test } from "./lib/suite.mjs";
import { Driver, freePort } from "./lib/webdriver.mjs";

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

// A host started here with the engine's remote inspector open: WebDriver's
// session ends with the web process it drives ("deleted because of page
// crash"), and a new one attaches to the same host to read the new page.
test("a killed web process is replaced, the page loaded again and the notice shown", async () => {
  const home = await mkdtemp(join(tmpdir(), "vemtra-crash-home-"));
  const inspector = `127.0.0.1:${await freePort()}`;
  const child = spawnOwned(automationBinary, [], {
    stdio: ["ignore", "ignore", "pipe"],
    // Its own runtime folder: no handover to the host the other tests drive.
    env: {
      ...process.env,
      HOME: home,
      XDG_CONFIG_HOME: join(home, ".config"),
      XDG_RUNTIME_DIR: home,
      WEBKIT_INSPECTOR_SERVER: inspector,
    },
  });
  let stderr = "";
  child.stderr.on("data", (c) => (stderr += c));
  const driver = await Driver.start({ target: inspector });
  try {
    const attach = () => waitFor(() => driver.attachSession(), "a session on the running host", 30_000, 200);
    const webOf = async () => (await processTree(child.pid)).filter((p) => p.name.startsWith("WebKitWebProc"));
    const ended = await attach();
    await waitFor(
      () => ended.execute(() => document.readyState === "complete"),
      "the first page",
      30_000,
    );
    const first = (await webOf()).map((p) => p.pid);
    assert.ok(first.length > 0, "a web process");
    for (const pid of first) process.kill(pid, "SIGKILL");
    await waitFor(() => stderr.includes("crashed; reloading"), "the host noticing the crash", 20_000);
    // The driver keeps the ended session until it is deleted, and holds one
    // at a time. Attached while the page loads again: the notice stays 4 s.
    await ended.delete();
    const fresh = await attach();
    const notice = await waitFor(
      () => fresh.execute(() => document.querySelector(".toast .toast-text")?.textContent),
      "the notice",
      20_000,
    );
    assert.equal(notice, "the window reloaded after its page stopped");
    assert.ok(
      (await webOf()).some((p) => !first.includes(p.pid)),
      "a new web process draws the page",
    );
    assert.equal(child.exitCode, null, "the host runs on");
  } finally {
    await driver.stop();
    await stopChild(child);
    await rm(home, { recursive: true, force: true });
  }
});
