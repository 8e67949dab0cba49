// Processes as /proc shows them (a program and everything it started), and
// the processes a test file owns and must not leave behind.
import { spawn } from "node:child_process";
import { readdir, readFile } from "node:fs/promises";
import { setTimeout as sleep } from "node:timers/promises";

async function stat(pid) {
  const text = await readFile(`/proc/${pid}/stat`, "utf8");
  const close = text.lastIndexOf(")");
  // Fields after the command name, starting with field 3 (state).
  const rest = text.slice(close + 2).split(" ");
  return {
    pid,
    name: text.slice(text.indexOf("(") + 1, close),
    ppid: Number(rest[1]),
    utime: Number(rest[11]),
    stime: Number(rest[12]),
    startTicks: Number(rest[19]),
  };
}

/** `root` and all its descendants, each with its name, parent and CPU ticks so far. */
export async function processTree(root) {
  const all = [];
  for (const entry of await readdir("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      all.push(await stat(Number(entry)));
    } catch {
      // ended while we looked
    }
  }
  const wanted = new Set([root]);
  // Parents come before children only by chance; repeat until nothing is added.
  for (let added = true; added; ) {
    added = false;
    for (const p of all) {
      if (!wanted.has(p.pid) && wanted.has(p.ppid)) {
        wanted.add(p.pid);
        added = true;
      }
    }
  }
  return all.filter((p) => wanted.has(p.pid));
}

/**
 * Ends a child process: SIGTERM, then SIGKILL after `graceMs`. Its pipes are
 * closed on our side too: processes it started may still hold their ends.
 */
export async function stopChild(child, graceMs = 3000) {
  if (child.exitCode === null && child.signalCode === null) {
    const exited = new Promise((resolve) => child.once("exit", resolve));
    child.kill("SIGTERM");
    await Promise.race([exited, sleep(graceMs)]);
    if (child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
  }
  for (const stream of [child.stdin, child.stdout, child.stderr]) stream?.destroy();
}

// Every process a test file started and must not outlive it: children by
// their ChildProcess, others (the browser the driver starts) by pid.
const owned = new Set();

/** spawn(), with the child ended by endOwned() or, at the latest, when this process exits. */
export function spawnOwned(command, args, options) {
  const child = spawn(command, args, options);
  owned.add(child);
  child.once("exit", () => owned.delete(child));
  return child;
}

/** A process we did not spawn ourselves but must end: killed by endOwned(). */
export function ownPid(pid) {
  owned.add(pid);
}

function running(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

/** Ends everything still owned: SIGTERM, then SIGKILL after a grace period. */
export async function endOwned(graceMs = 3000) {
  const all = [...owned];
  owned.clear();
  await Promise.all(
    all.map(async (p) => {
      if (typeof p !== "number") return stopChild(p, graceMs);
      if (!running(p)) return;
      process.kill(p, "SIGTERM");
      for (let waited = 0; waited < graceMs && running(p); waited += 50) await sleep(50);
      if (running(p)) process.kill(p, "SIGKILL");
    }),
  );
}

process.on("exit", () => {
  for (const p of owned) {
    try {
      if (typeof p === "number") process.kill(p, "SIGKILL");
      else p.kill("SIGKILL");
    } catch {
      // already gone
    }
  }
});
