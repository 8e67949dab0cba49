// One running host for a test file: the automation build started by
// WebKitWebDriver in a throw-away home folder, with the Client's bridge
// module (client/host/) injected into the page as `window.vemtraHost`.
import { createRequire } from "node:module";
import { mkdtemp, rm } from "node:fs/promises";
import { existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

import { Driver } from "./webdriver.mjs";
import { waitFor, windowRole, windowsOf } from "./desktop.mjs";
import { ownPid, processTree } from "./procs.mjs";

const repoRoot = resolve(import.meta.dirname, "../../../..");
export const binDir = process.env.VEMTRA_BIN_DIR ?? join(repoRoot, "build/bin");
export const automationBinary = join(binDir, "vemtra-automation");
export const productBinary = join(binDir, "vemtra");
// The clipboard watcher's own test fixture: an owner offering several targets.
export const clipboardOwnerBinary =
  process.env.VEMTRA_CLIPBOARD_OWNER ?? join(binDir, "../tests/vemtra-clipboard-owner-fixture");
const windowTitle = "vemtra";

let bundle;

/** client/host/ bundled as one classic script that sets `window.vemtraHost`. */
async function clientHostBundle() {
  if (bundle) return bundle;
  const require = createRequire(join(repoRoot, "client/package.json"));
  const esbuild = require("esbuild");
  const out = await esbuild.build({
    entryPoints: [join(repoRoot, "client/host/index.ts")],
    bundle: true,
    write: false,
    format: "iife",
    globalName: "vemtraHost",
    target: "es2022",
  });
  bundle = `${out.outputFiles[0].text}\nwindow.vemtraHost = vemtraHost;`;
  return bundle;
}

/**
 * The X window of the main window of process `pid` (mapped or not): of its
 * windows titled "vemtra", the one whose role is "main". Other windows carry
 * the title too, the tray's fallback icon among them, and one is created and
 * destroyed again during start-up; look the window up again rather than keep
 * its id.
 */
export function mainWindowOf(pid, ms = 20_000, env = process.env) {
  return waitFor(async () => {
    for (const id of await windowsOf(pid, windowTitle, env)) {
      if ((await windowRole(id, env)) === "main") return id;
    }
    return null;
  }, "the main window", ms);
}

function isAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

export class Host {
  /**
   * Starts the automation build. `home` (a fresh temporary folder by
   * default) becomes HOME, so saves land in `<home>/Downloads`; `env` adds
   * to the host's environment.
   */
  static async start({ home, acceptInsecureCerts = false, env: extraEnv = {} } = {}) {
    if (!existsSync(automationBinary)) {
      throw new Error(`${automationBinary} is missing: build with -DVEMTRA_AUTOMATION=ON`);
    }
    const ownHome = home === undefined;
    home ??= await mkdtemp(join(tmpdir(), "vemtra-home-"));
    const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, ".config"), ...extraEnv };
    const driver = await Driver.start({ env });
    let session;
    try {
      session = await driver.newSession(automationBinary, [], { acceptInsecureCerts });
    } catch (e) {
      await driver.stop();
      throw new Error(`${e.message}\n${driver.stderr()}`);
    }
    const host = new Host(driver, session, home, ownHome, env);
    try {
      const tree = await processTree(driver.child.pid);
      const own = tree.find((p) => p.ppid === driver.child.pid && p.name.startsWith("vemtra"));
      if (!own) throw new Error(`no host process under the driver: ${tree.map((p) => p.name)}`);
      host.pid = own.pid;
      ownPid(own.pid);
      await host.inject();
    } catch (e) {
      await host.stop();
      throw e;
    }
    return host;
  }

  constructor(driver, session, home, ownHome, env) {
    this.driver = driver;
    // The host's own environment: its display is where its windows are.
    this.env = env;
    this.session = session;
    this.home = home;
    this.ownHome = ownHome;
    this.downloads = join(home, "Downloads");
  }

  /** (Re)loads the bridge module into the current page. */
  async inject() {
    // Seconds on a busy machine, with another host starting beside it.
    await waitFor(
      () => this.session.execute(() => document.readyState === "complete"),
      "the Client document",
      30_000,
    );
    await this.session.execute(await clientHostBundle());
  }

  /** Runs `fn` in the page, where `vemtraHost` is client/host/. */
  page(fn, ...args) {
    return this.session.executeAsync(fn, ...args);
  }

  /** Calls a host command; answers {ok, value} or {ok: false, error}. */
  call(command, args) {
    return this.session.executeAsync(
      async (c, a) => {
        try {
          return { ok: true, value: await window.vemtraHost.invoke(c, a ?? undefined) };
        } catch (e) {
          return { ok: false, error: typeof e === "string" ? e : String(e?.message ?? e) };
        }
      },
      command,
      args ?? null,
    );
  }

  /** Answers the value of a command that must succeed. */
  async ok(command, args) {
    const r = await this.call(command, args);
    if (!r.ok) throw new Error(`${command} failed: ${r.error}`);
    return r.value;
  }

  /** The X window of the main window (mapped or not). */
  mainWindow() {
    return mainWindowOf(this.pid, 20_000, this.env);
  }

  alive() {
    return isAlive(this.pid);
  }

  async stop() {
    // The web and network processes are the host's children and write into
    // its home until they end: all of them must be gone before it is removed.
    const tree = this.pid ? await processTree(this.pid) : [];
    await this.session.delete();
    await this.driver.stop();
    for (let i = 0; i < 40 && tree.some((p) => isAlive(p.pid)); i++) await sleep(50);
    for (const p of tree) if (isAlive(p.pid)) process.kill(p.pid, "SIGKILL");
    if (this.ownHome) await rm(this.home, { recursive: true, force: true, maxRetries: 5 });
  }
}
