// The real stand-in service for integration tests: the built binary on a free
// loopback port with a throw-away data folder, and its admin commands.
import { execFile, spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);
const kStartLimitMs = 15_000;

/** Where the build put the service; `VEMTRA_BUILD` names another build folder. */
export const serviceBinary = resolve(
  import.meta.dirname,
  "..",
  "..",
  process.env["VEMTRA_BUILD"] ?? "build",
  "bin",
  "vemtra-service",
);

export interface RunningService {
  /** Base URL of the API, e.g. http://127.0.0.1:41234 */
  readonly baseUrl: string;
  readonly dataDir: string;
  /** Runs `vemtra-service admin --data DIR ...args` and resolves with what it printed, trimmed. */
  admin(...args: string[]): Promise<string>;
  /** Ends the process (SIGTERM, then SIGKILL) and, unless kept, removes the data folder. */
  stop(options?: { keepData?: boolean }): Promise<void>;
}

export interface StartOptions {
  /** Extra `serve` options, e.g. ["--single-max", "1048576"]. */
  readonly args?: readonly string[];
  /** Reuse a data folder (a restart); a fresh one is made otherwise. */
  readonly dataDir?: string;
}

export async function startService(options: StartOptions = {}): Promise<RunningService> {
  const dataDir = options.dataDir ?? mkdtempSync(join(tmpdir(), "vemtra-service-test-"));
  const child = spawn(serviceBinary, ["serve", "--listen", "127.0.0.1:0", "--data", dataDir, ...(options.args ?? [])], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stderr = "";
  child.stderr.setEncoding("utf8").on("data", (chunk: string) => (stderr += chunk));
  const exited = new Promise<void>((done) => child.once("exit", () => done()));

  const baseUrl = await new Promise<string>((done, fail) => {
    let out = "";
    const timer = setTimeout(() => fail(new Error(`service did not start in time: ${stderr}`)), kStartLimitMs);
    child.stdout.setEncoding("utf8").on("data", (chunk: string) => {
      out += chunk;
      const found = /listening on (http:\/\/\S+)/.exec(out);
      if (found?.[1]) {
        clearTimeout(timer);
        done(found[1]);
      }
    });
    child.once("exit", (code) => {
      clearTimeout(timer);
      fail(new Error(`service exited with ${code}: ${stderr}`));
    });
  }).catch(async (error: unknown) => {
    child.kill("SIGKILL");
    if (!options.dataDir) rmSync(dataDir, { recursive: true, force: true });
    throw error;
  });

  return {
    baseUrl,
    dataDir,
    async admin(...args: string[]) {
      const { stdout } = await run(serviceBinary, ["admin", "--data", dataDir, ...args], { timeout: 30_000 });
      return stdout.trim();
    },
    async stop(stopOptions = {}) {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill("SIGTERM");
        const killer = setTimeout(() => child.kill("SIGKILL"), 5_000);
        await exited;
        clearTimeout(killer);
      }
      if (!stopOptions.keepData) rmSync(dataDir, { recursive: true, force: true });
    },
  };
}
