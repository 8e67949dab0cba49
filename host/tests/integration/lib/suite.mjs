// node:test with time limits: every test and hook of these files fails after
// a bound instead of waiting forever, and whatever a file started is ended
// when its `after` hook ends, passed or not (see procs.mjs: spawnOwned).
import * as nodeTest from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { endOwned } from "./procs.mjs";

// One test drives a real window under a window manager: seconds, not minutes,
// even beside a parallel build.
export const TEST_MS = 60_000;
// A hook starts or stops a whole host through WebKitWebDriver.
export const HOOK_MS = 90_000;

/** A test with the default limit, or with `options` ({timeout}) when given. */
export function test(name, options, fn) {
  if (typeof options === "function") return nodeTest.test(name, { timeout: TEST_MS }, options);
  return nodeTest.test(name, { timeout: TEST_MS, ...options }, fn);
}

export function describe(name, fn) {
  return nodeTest.describe(name, fn);
}

export function before(fn) {
  return nodeTest.before(fn, { timeout: HOOK_MS });
}

/** `fn` stops things cleanly; anything of ours it left running is then killed. */
export function after(fn) {
  return nodeTest.after(
    async () => {
      const ac = new AbortController();
      try {
        // Bounded on its own, so the killing below still runs when it hangs.
        await Promise.race([
          fn(),
          sleep(HOOK_MS - 20_000, null, { signal: ac.signal }).then(() => {
            throw new Error("the after hook timed out");
          }),
        ]);
      } finally {
        ac.abort();
        await endOwned();
      }
    },
    { timeout: HOOK_MS },
  );
}
