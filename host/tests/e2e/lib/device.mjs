// One computer of a user, on a machine that runs several: its own X display
// (a display has one clipboard, which every watcher on it would capture),
// window manager, session bus with its own keyring, home and runtime folder,
// and the automation build in it under WebKitWebDriver.
import { mkdir, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { Host } from "../../integration/lib/host.mjs";
import { activate, copyText, pasteText, sh, waitFor } from "../../integration/lib/desktop.mjs";
import { Page } from "../../integration/lib/page.mjs";
import { spawnOwned, stopChild } from "../../integration/lib/procs.mjs";
import { screenshotWindow } from "../../integration/lib/screenshot.mjs";

/** The first line `stream` prints, within `ms`. */
function firstLine(stream, what, ms = 15_000) {
  return new Promise((resolve, reject) => {
    let text = "";
    const timer = setTimeout(() => reject(new Error(`${what} did not start in time`)), ms);
    stream.setEncoding("utf8");
    stream.on("data", (chunk) => {
      text += chunk;
      const end = text.indexOf("\n");
      if (end >= 0) {
        clearTimeout(timer);
        resolve(text.slice(0, end).trim());
      }
    });
    stream.once("end", () => {
      clearTimeout(timer);
      reject(new Error(`${what} ended before it started`));
    });
  });
}

export class Device {
  /** Starts the desktop of device `name` and the host in it; `shots` is where its screenshots go. */
  static async start(name, shots) {
    const root = await mkdtemp(join(tmpdir(), `vemtra-device-${name}-`));
    const device = new Device(name, root, shots);
    try {
      await device.#startDesktop();
      await device.startHost();
    } catch (error) {
      await device.stop();
      throw error;
    }
    return device;
  }

  constructor(name, root, shots) {
    this.name = name;
    this.root = root;
    this.shots = shots;
    this.home = join(root, "home");
    this.runtime = join(root, "runtime");
    this.children = [];
  }

  async #startDesktop() {
    await mkdir(this.home, { mode: 0o700 });
    await mkdir(this.runtime, { mode: 0o700 });
    // The server picks a free display number itself: parallel runs never race for one.
    const xvfb = this.#spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"], {
      stdio: ["ignore", "ignore", "ignore", "pipe"],
    });
    const display = await firstLine(xvfb.stdio[3], "Xvfb");
    const env = {
      ...process.env,
      DISPLAY: `:${display}`,
      XDG_RUNTIME_DIR: this.runtime,
      HOME: this.home,
      // The web view keeps its storage here: never shared with the other device.
      XDG_DATA_HOME: join(this.home, ".local/share"),
      XDG_CACHE_HOME: join(this.home, ".cache"),
    };
    delete env.WAYLAND_DISPLAY;

    // Focus changes and activation need a window manager, as on a desktop.
    this.#spawn("openbox", ["--sm-disable"], { env, stdio: "ignore" });
    await waitFor(
      async () => (await sh("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], { env })).includes("window id"),
      `the window manager of ${this.name}`,
      10_000,
    );

    const bus = this.#spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
      env,
      stdio: ["ignore", "pipe", "ignore"],
    });
    env.DBUS_SESSION_BUS_ADDRESS = await firstLine(bus.stdout, "the session bus");

    // An empty line as the password creates and unlocks the login keyring;
    // its files stay in this device's folder.
    const keyring = this.#spawn(
      "gnome-keyring-daemon",
      ["--foreground", "--unlock", "--components=secrets", `--control-directory=${this.runtime}/keyring`],
      { env: { ...env, XDG_DATA_HOME: join(this.root, "keyring") }, stdio: ["pipe", "ignore", "ignore"] },
    );
    keyring.stdin.end("\n");
    await waitFor(
      async () =>
        (
          await sh(
            "dbus-send",
            [
              "--session",
              "--print-reply",
              "--dest=org.freedesktop.DBus",
              "/org/freedesktop/DBus",
              "org.freedesktop.DBus.NameHasOwner",
              "string:org.freedesktop.secrets",
            ],
            { env },
          )
        ).includes("boolean true"),
      `the keyring of ${this.name}`,
      10_000,
    );
    this.env = env;
  }

  #spawn(command, args, options) {
    const child = spawnOwned(command, args, options);
    this.children.unshift(child);
    return child;
  }

  /** Starts the host (again) in this device's desktop, with its home as it is. */
  async startHost() {
    const { DISPLAY, XDG_RUNTIME_DIR, XDG_DATA_HOME, XDG_CACHE_HOME, DBUS_SESSION_BUS_ADDRESS } = this.env;
    this.host = await Host.start({
      home: this.home,
      env: { DISPLAY, XDG_RUNTIME_DIR, XDG_DATA_HOME, XDG_CACHE_HOME, DBUS_SESSION_BUS_ADDRESS },
    });
    this.page = new Page(this.host.session);
  }

  async stopHost() {
    await this.host?.stop();
    this.host = undefined;
  }

  /** Runs `fn(...args)` in the main window's page and answers its result. */
  run(fn, ...args) {
    return this.host.session.execute(fn, ...args);
  }

  /** Saves the main window as `<shots>/<name>.png`. */
  async shot(name) {
    await screenshotWindow(await this.host.mainWindow(), join(this.shots, `${name}.png`), this.env);
  }

  /** Puts a text on this device's clipboard, as another program does. */
  copy(text) {
    return copyText(text, "UTF8_STRING", this.env);
  }

  clipboard() {
    return pasteText(this.env);
  }

  /**
   * Records the host's events to the page as they come in, beside the
   * page's own handling of them.
   */
  recordEvents() {
    return this.run(() => {
      if (window.hostEvents) return;
      const deliver = window.__vemtraEvent;
      window.hostEvents = [];
      window.__vemtraEvent = (name, json) => {
        try {
          window.hostEvents.push({ name, payload: JSON.parse(json) });
        } finally {
          deliver(name, json);
        }
      };
    });
  }

  /** The payloads of the host's events `name` recorded so far, oldest first. */
  eventsSeen(name) {
    return this.run((wanted) => window.hostEvents.filter((e) => e.name === wanted).map((e) => e.payload), name);
  }

  /**
   * The user leaves the window and comes back to it: the window loses and
   * gains the focus, as it does when another program was in front. The host
   * reports a focus change only once the focus has settled, so each move
   * waits until the page was told of it.
   */
  async refocus() {
    const main = await this.host.mainWindow();
    await this.recordEvents();
    const before = (await this.eventsSeen("window-focus")).length;
    const reported = async () => (await this.eventsSeen("window-focus")).slice(before).at(-1);
    const xdotool = (...args) => sh("xdotool", args, { env: this.env });
    for (let attempt = 1; ; attempt++) {
      if (Number(await xdotool("getwindowfocus")) === main) {
        await xdotool("windowminimize", "--sync", String(main));
        // No report comes when the host never saw it focused: go on after a bound.
        await waitFor(async () => (await reported()) === false, "the focus lost", 3000).catch(() => undefined);
      }
      await activate(main, this.env);
      try {
        await waitFor(async () => (await reported()) === true, `${this.name}'s window to report the focus`, 3000);
        return;
      } catch (error) {
        if (attempt === 3) throw error;
      }
    }
  }

  async stop() {
    try {
      await this.stopHost();
    } finally {
      for (const child of this.children.splice(0)) await stopChild(child);
      await rm(this.root, { recursive: true, force: true });
    }
  }
}

/**
 * Starts the devices `names` side by side. When one fails, those that did
 * start are stopped again (their folders removed) before the failure is passed on.
 */
export async function startDevices(names, shots) {
  const started = await Promise.allSettled(names.map((name) => Device.start(name, shots)));
  const failed = started.find((s) => s.status === "rejected");
  if (!failed) return started.map((s) => s.value);
  await Promise.allSettled(started.filter((s) => s.status === "fulfilled").map((s) => s.value.stop()));
  throw failed.reason;
}
