// The stand-in service for host tests that need one: the built binary on a
// free loopback port with a throw-away data folder.
import { execFile, spawn } from "node:child_process";
import { promisify } from "node:util";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { binDir } from "./host.mjs";

export async function startService(extraArgs = []) {
  const dataDir = await mkdtemp(join(tmpdir(), "vemtra-service-host-test-"));
  const child = spawn(
    join(binDir, "vemtra-service"),
    ["serve", "--listen", "127.0.0.1:0", "--data", dataDir, ...extraArgs],
    {
      stdio: ["ignore", "pipe", "pipe"],
    },
  );
  const exited = new Promise((done) => child.once("exit", done));
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null)
      child.kill("SIGKILL");
    await exited;
    await rm(dataDir, { recursive: true, force: true });
  };
  try {
    const baseUrl = await new Promise((done, fail) => {
      let out = "";
      const timer = setTimeout(
        () => fail(new Error("the service did not start in time")),
        15_000,
      );
      child.stdout.setEncoding("utf8").on("data", (chunk) => {
        out += chunk;
        const found = /listening on (http:\/\/\S+)/.exec(out);
        if (found) {
          clearTimeout(timer);
          done(found[1]);
        }
      });
      child.once("exit", (code) =>
        fail(new Error(`the service exited with ${code}`)),
      );
    });
    // The service's own admin command on the same data folder (ban, teams, settings).
    const admin = (...args) =>
      promisify(execFile)(
        join(binDir, "vemtra-service"),
        ["admin", "--data", dataDir, ...args],
        { timeout: 15_000 },
      );
    return { baseUrl, dataDir, stop, admin };
  } catch (error) {
    await stop();
    throw error;
  }
}
