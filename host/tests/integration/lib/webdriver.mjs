// A small W3C WebDriver client over fetch, enough to drive a WebKitGTK
// program through WebKitWebDriver: sessions, script execution, windows.
import { createServer } from "node:net";
import { setTimeout as sleep } from "node:timers/promises";

import { spawnOwned, stopChild } from "./procs.mjs";

const DRIVER = process.env.WEBKIT_WEBDRIVER ?? "/usr/bin/WebKitWebDriver";
const SCRIPT_MS = 45_000;
const REQUEST_MS = SCRIPT_MS + 10_000;

/** A free loopback TCP port, found by letting the kernel pick one. */
export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

class WebDriverError extends Error {
  constructor(status, value) {
    super(`${value?.error ?? `HTTP ${status}`}: ${value?.message ?? ""}`);
    this.status = status;
    this.error = value?.error;
  }
}

/** A running WebKitWebDriver process on a loopback port. */
export class Driver {
  /**
   * `env` is passed on to the driver and so to the programs it starts.
   * With `target` ("127.0.0.1:PORT") every session attaches to the program
   * already running there with its remote inspector on that port (see
   * attachSession) instead of starting one.
   */
  static async start({ env = process.env, target } = {}) {
    const port = await freePort();
    const args = [`--port=${port}`, "--host=127.0.0.1"];
    if (target) args.push(`--target=${target}`);
    const child = spawnOwned(DRIVER, args, {
      stdio: ["ignore", "ignore", "pipe"],
      env,
    });
    let stderr = "";
    child.stderr.on("data", (chunk) => {
      stderr += chunk;
    });
    const driver = new Driver(child, `http://127.0.0.1:${port}`, () => stderr);
    for (let i = 0; i < 100; i++) {
      if (child.exitCode !== null) break;
      try {
        const res = await fetch(`${driver.url}/status`);
        if (res.ok) return driver;
      } catch {
        // not listening yet
      }
      await sleep(50);
    }
    child.kill();
    throw new Error(`WebKitWebDriver did not start: ${stderr}`);
  }

  constructor(child, url, stderr) {
    this.child = child;
    this.url = url;
    this.stderr = stderr;
  }

  async request(method, path, body) {
    const res = await fetch(`${this.url}${path}`, {
      method,
      // Above the session's script timeout: a driver that stops answering
      // fails the call instead of holding the test.
      signal: AbortSignal.timeout(REQUEST_MS),
      headers: body === undefined ? {} : { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await res.text();
    const value = text ? JSON.parse(text).value : null;
    if (!res.ok) throw new WebDriverError(res.status, value);
    return value;
  }

  /**
   * Starts `binary` with `args` as the browser of a new session. The program
   * must allow automation. `acceptInsecureCerts` lets pages load from our
   * own self-signed loopback server.
   */
  async newSession(binary, args = [], { acceptInsecureCerts = false } = {}) {
    const value = await this.request("POST", "/session", {
      capabilities: {
        alwaysMatch: {
          "webkitgtk:browserOptions": { binary, args },
          timeouts: { script: SCRIPT_MS, pageLoad: 15_000 },
          acceptInsecureCerts,
        },
      },
    });
    return new Session(this, value.sessionId, value.capabilities);
  }

  /** A new session on the running program of a driver started with `target`. */
  async attachSession() {
    const value = await this.request("POST", "/session", {
      capabilities: { alwaysMatch: { timeouts: { script: SCRIPT_MS, pageLoad: 15_000 } } },
    });
    return new Session(this, value.sessionId, value.capabilities);
  }

  stop() {
    return stopChild(this.child);
  }
}

export class Session {
  constructor(driver, id, capabilities) {
    this.driver = driver;
    this.id = id;
    this.capabilities = capabilities;
  }

  request(method, path, body) {
    return this.driver.request(method, `/session/${this.id}${path}`, body);
  }

  /** Runs `fn` (a function or its source) in the page with `args`; answers its result. */
  execute(fn, ...args) {
    return this.request("POST", "/execute/sync", { script: body(fn), args });
  }

  /**
   * Runs an async `fn` in the page; answers what its promise resolves to.
   * A rejection comes back as a WebDriverError.
   */
  executeAsync(fn, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve((${source(fn)}).apply(null, Array.from(arguments).slice(0, -1)))
        .then((v) => done({ ok: true, value: v }), (e) => done({ ok: false, error: String(e?.message ?? e) }));`;
    return this.request("POST", "/execute/async", { script, args }).then((r) => {
      if (!r.ok) throw new Error(`in page: ${r.error}`);
      return r.value;
    });
  }

  navigate(url) {
    return this.request("POST", "/url", { url });
  }

  async delete() {
    try {
      await this.request("DELETE", "");
    } catch {
      // the browser may already be gone
    }
  }
}

function source(fn) {
  return typeof fn === "function" ? fn.toString() : `function () { ${fn} }`;
}

function body(fn) {
  return `return (${source(fn)}).apply(null, arguments);`;
}
