// The X11 side of the tests: window geometry and state through xwininfo and
// xprop, input through xdotool, the clipboard through xclip and our own
// clipboard owner.
import { execFile, spawn } from "node:child_process";
import { promisify } from "node:util";
import { setTimeout as sleep } from "node:timers/promises";

import { spawnOwned } from "./procs.mjs";

const run = promisify(execFile);

/** Runs a tool and answers its standard output; a tool that hangs is killed after 15 s. */
export async function sh(cmd, args, options = {}) {
  const { stdout } = await run(cmd, args, { maxBuffer: 64 << 20, timeout: 15_000, ...options });
  return stdout;
}

/**
 * Polls `probe` until it answers something truthy; fails after `ms`. A probe
 * that throws counts as "not yet" (a window looked up a moment ago may be
 * gone); the last such error is named if the wait runs out.
 */
export async function waitFor(probe, what, ms = 5000, every = 50) {
  const end = Date.now() + ms;
  let failure;
  for (;;) {
    try {
      const last = await probe();
      if (last) return last;
      failure = undefined;
    } catch (e) {
      failure = e;
    }
    if (Date.now() > end) {
      throw new Error(`timed out waiting for ${what}${failure ? ` (last: ${failure.message})` : ""}`);
    }
    await sleep(every);
  }
}

/**
 * Geometry of a window's client area in root coordinates and its map state
 * ("IsViewable", "IsUnMapped", "IsUnviewable").
 */
export async function windowInfo(id) {
  const out = await sh("xwininfo", ["-id", String(id)]);
  const num = (label) => Number(out.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  return {
    x: num("Absolute upper-left X"),
    y: num("Absolute upper-left Y"),
    width: num("Width"),
    height: num("Height"),
    mapState: out.match(/Map State:\s+(\w+)/)[1],
  };
}

export async function rootSize() {
  const out = await sh("xwininfo", ["-root"]);
  return {
    width: Number(out.match(/Width:\s+(\d+)/)[1]),
    height: Number(out.match(/Height:\s+(\d+)/)[1]),
  };
}

/**
 * Top-level client windows of process `pid` (mapped or not) that carry
 * `title`. `env` names another display (DISPLAY) than this process's.
 */
export async function windowsOf(pid, title, env = process.env) {
  let out = "";
  try {
    out = await sh("xdotool", ["search", "--all", "--pid", String(pid), "--name", `^${title}$`], { env });
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
  return out.split("\n").filter(Boolean).map(Number);
}

export async function activeWindow() {
  try {
    return Number(await sh("xdotool", ["getactivewindow"]));
  } catch {
    return 0;
  }
}

export async function key(combo, window) {
  const args = ["key", "--clearmodifiers"];
  if (window !== undefined) args.push("--window", String(window));
  await sh("xdotool", [...args, combo]);
}

/**
 * Activates `window` and waits until it also has the keyboard focus: the
 * window manager marks a window active before the X server moves the focus,
 * and a key pressed in between goes elsewhere.
 */
export async function activate(window, env = process.env) {
  await sh("xdotool", ["windowactivate", "--sync", String(window)], { env });
  await waitFor(async () => Number(await sh("xdotool", ["getwindowfocus"], { env })) === window, `focus on ${window}`);
}

/** The WM_WINDOW_ROLE of a window; "" when it has none or is gone. */
export async function windowRole(window, env = process.env) {
  try {
    const out = await sh("xprop", ["-id", String(window), "WM_WINDOW_ROLE"], { env });
    return out.match(/= "(.*)"/)?.[1] ?? "";
  } catch {
    return ""; // the window went away meanwhile
  }
}

/** The WM_NORMAL_HINTS of a window as xprop prints them. */
export async function normalHints(window) {
  return sh("xprop", ["-id", String(window), "WM_NORMAL_HINTS"]);
}

/** Puts `data` (a text, or bytes of `target`) on the CLIPBOARD selection with xclip. */
export async function copyText(data, target = "UTF8_STRING", env = process.env) {
  await new Promise((resolve, reject) => {
    // xclip forks a server that keeps the selection until another program
    // takes it, so no pipe but stdin, and no inherited stream either: the
    // server would hold the test runner's stderr open and keep it waiting.
    const child = spawn("xclip", ["-selection", "clipboard", "-t", target, "-i"], {
      stdio: ["pipe", "ignore", "ignore"],
      env,
    });
    child.on("error", reject);
    child.on("exit", (code) => (code === 0 ? resolve() : reject(new Error(`xclip exited with ${code}`))));
    child.stdin.end(data);
  });
}

/** The CLIPBOARD text as xclip reads it. */
export async function pasteText(env = process.env) {
  return sh("xclip", ["-selection", "clipboard", "-o", "-t", "UTF8_STRING"], { env });
}

/**
 * Takes the CLIPBOARD with `text` and extra `targets` ({name: value}), like a
 * password manager does; `options` are the owner's own (its WM_CLASS).
 * Resolves once the owner holds the selection.
 */
export async function copyWithTargets(ownerBinary, text, targets, options = []) {
  const offers = { UTF8_STRING: text, ...targets };
  const args = [...options, ...Object.entries(offers).map(([k, v]) => `${k}=${v}`)];
  const child = spawnOwned(ownerBinary, args, { stdio: ["ignore", "pipe", "inherit"] });
  await new Promise((resolve, reject) => {
    child.on("error", reject);
    child.on("exit", (code) => reject(new Error(`clipboard owner exited with ${code}`)));
    child.stdout.on("data", (c) => {
      if (String(c).includes("ready")) resolve();
    });
  });
  child.removeAllListeners("exit");
  child.on("error", () => {});
  let served = "";
  child.stdout.on("data", (c) => (served += c));
  /** Waits until some program asked the owner for `target` (the watcher looking at it). */
  child.served = (target) => waitFor(async () => served.includes(`served ${target}\n`), `a request for ${target}`, 5000);
  /** Whether any program asked the owner for anything. */
  child.servedAny = () => served.includes("served ");
  return child;
}
