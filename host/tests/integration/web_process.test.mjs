// The web process: sandboxed away from the user's files, started over with
// a notice when it dies, and offering no engine menu outside text fields.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { writeFile } from "node:fs/promises";
import { join } from "node:path";

import { Host } from "./lib/host.mjs";
import { sh, waitFor } from "./lib/desktop.mjs";
import { processTree } from "./lib/procs.mjs";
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
    (p) => p.name === "WebKitWebProcess",
  );
}

test("the web process sees nothing of the user's home", async () => {
  const secret = join(host.home, "private-notes.txt");
  await writeFile(secret, "not for pages");
  const [web] = await waitFor(webProcesses, "a web process");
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
  assert.equal(
    existsSync(`${root}${host.home}`),
    false,
    "the web process sees the home at all",
  );
});

test("a killed web process reloads the page, which says so", async () => {
  const before = (await webProcesses()).map((p) => p.pid);
  assert.ok(before.length > 0);
  for (const pid of before) process.kill(pid, "SIGKILL");
  await waitFor(
    async () => (await webProcesses()).some((p) => !before.includes(p.pid)),
    "a new web process",
    20_000,
  );
  const notice = await waitFor(
    async () => {
      try {
        return await host.session.execute(() => {
          const toast = [
            ...document.querySelectorAll("[role=status], .toast"),
          ].find((e) => e.textContent.includes("reloaded"));
          return toast
            ? { text: toast.textContent, search: location.search }
            : null;
        });
      } catch {
        return null; // the page is still loading
      }
    },
    "the notice in the reloaded page",
    30_000,
    200,
  );
  assert.match(notice.text, /the window reloaded after its page stopped/);
  assert.equal(notice.search, "", "the mark is taken off the address");
  // The reloaded page speaks to the host again.
  await host.inject();
  assert.equal(await host.ok("app.name"), "vemtra");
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
