import { expect, test, vi } from "vitest";
import { FakeClock } from "../../base/testing";
import { AppRootStore, type AppRootDeps } from "./app_root_store";

function deps(stored?: { apiUrl: string; token: string }) {
  const log: string[] = [];
  const clock = new FakeClock();
  const d: AppRootDeps = {
    resize: async (size) => void log.push(`resize ${size} at ${clock.now()}`),
    clock,
    loadSession: async () => stored,
    saveSession: async () => void log.push("save"),
    clearSession: async () => void log.push("clear"),
    logout: vi.fn(() => void log.push("logout")),
  };
  /** Lets a screen change run through its fade of 160 ms. */
  const run = async (change: Promise<void>) => {
    await clock.advance(160);
    await change;
  };
  return { d, log, run };
}

const session = { apiUrl: "http://svc", token: "t" };

test("start sizes the welcome screen first, then reads the session", async () => {
  const { d, log } = deps(session);
  const root = new AppRootStore(d);
  await root.start();
  expect(log).toEqual(["resize welcome at 0"]);
  expect(root.getSnapshot()).toMatchObject({ screen: "welcome", session, sessionLoaded: true });
});

test("sign-in fades, waits 160 ms, resizes, then switches; sign-out clears at the switch and calls logout", async () => {
  const { d, log, run } = deps();
  const root = new AppRootStore(d);
  const states: string[] = [];
  root.subscribe(() => states.push(`${root.getSnapshot().screen}${root.getSnapshot().fading ? " fading" : ""}`));
  await run(root.completeSignIn(session));
  expect(log).toEqual(["save", "resize main at 160"]);
  expect(states.at(-1)).toBe("main");
  expect(states).toContain("welcome fading");
  await run(root.signOut());
  expect(log.slice(2)).toEqual(["resize welcome at 320", "logout", "clear"]);
  expect(root.getSnapshot()).toMatchObject({ screen: "welcome", session: undefined });
});

test("a suspended account shows the message, clears the session and does not call logout", async () => {
  const { d, run } = deps();
  const root = new AppRootStore(d);
  await run(root.completeSignIn(session));
  await run(root.suspended("Account suspended"));
  expect(root.getSnapshot()).toMatchObject({ screen: "welcome", session: undefined, message: "Account suspended" });
  expect(d.logout).not.toHaveBeenCalled();
});
