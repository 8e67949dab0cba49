// The installed program's window carries the class its desktop entry names
// (StartupWMClass), so docks and task switchers group it under the entry.
// Runs inside host/tests/integration/run with VEMTRA_INSTALL_ROOT set to an
// unpacked package tree.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtemp, readFile, readdir, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { mainWindowOf } from "../../host/tests/integration/lib/host.mjs";
import { sh } from "../../host/tests/integration/lib/desktop.mjs";
import { stopChild } from "../../host/tests/integration/lib/procs.mjs";

const root = process.env.VEMTRA_INSTALL_ROOT;

/** The value of `key` in the [Desktop Entry] group of a desktop file. */
function entryValue(text, key) {
  const group = text.split(/^\[/m).find((g) => g.startsWith("Desktop Entry]"));
  const line = group?.split("\n").find((l) => l.startsWith(`${key}=`));
  return line?.slice(key.length + 1);
}

/** WM_CLASS as xprop prints it: `WM_CLASS(STRING) = "instance", "class"`. */
async function wmClass(window) {
  const out = await sh("xprop", ["-id", String(window), "WM_CLASS"]);
  const m = out.match(/= "([^"]*)", "([^"]*)"/);
  assert.ok(m, `no WM_CLASS on window ${window}: ${out}`);
  return { instance: m[1], class: m[2] };
}

test("the installed program's window class is its desktop entry's StartupWMClass", async () => {
  assert.ok(root, "VEMTRA_INSTALL_ROOT names the unpacked packages");
  const applications = join(root, "usr/share/applications");
  const entries = (await readdir(applications)).filter((f) =>
    f.endsWith(".desktop"),
  );
  assert.equal(entries.length, 1, `one desktop entry: ${entries}`);
  const entry = await readFile(join(applications, entries[0]), "utf8");
  const wanted = entryValue(entry, "StartupWMClass");
  assert.ok(wanted, "the entry names StartupWMClass");
  // Desktops also fall back to matching the class against the entry's file name.
  assert.equal(`${wanted}.desktop`, entries[0]);

  const home = await mkdtemp(join(tmpdir(), "vemtra-installed-home-"));
  const child = spawn(join(root, "usr/bin", entryValue(entry, "Exec")), [], {
    stdio: ["ignore", "ignore", "pipe"],
    env: {
      ...process.env,
      HOME: home,
      XDG_CONFIG_HOME: join(home, ".config"),
      XDG_DATA_HOME: join(home, ".local/share"),
    },
  });
  let stderr = "";
  child.stderr.on("data", (c) => (stderr += c));
  try {
    const window = await mainWindowOf(child.pid);
    const actual = await wmClass(window);
    assert.equal(actual.class, wanted, stderr);
  } finally {
    await stopChild(child);
    await rm(home, { recursive: true, force: true });
  }
});
