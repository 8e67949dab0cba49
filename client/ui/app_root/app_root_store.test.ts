import { expect, test, vi } from "vitest";
import { AppRootStore, type AppRootDeps } from "./app_root_store";

function deps(stored?: { apiUrl: string; token: string }) {
  const log: string[] = [];
  const d: AppRootDeps = {
    resize: async (size) => void log.push(`resize ${size}`),
    sleep: async (ms) => void log.push(`sleep ${ms}`),
    loadSession: async () => stored,
    saveSession: async () => void log.push("save"),
    clearSession: async () => void log.push("clear"),
    logout: vi.fn(() => void log.push("logout")),
  };
  return { d, log };
}

const session = { apiUrl: "http://svc", token: "t" };

test("start sizes the welcome screen first, then reads the session", async () => {
  const { d, log } = deps(session);
  const root = new AppRootStore(d);
  await root.start();
  expect(log).toEqual(["resize welcome"]);
  expect(root.getSnapshot()).toMatchObject({ screen: "welcome", session, sessionLoaded: true });
});

test("sign-in fades, waits, resizes, then switches; sign-out clears at the switch and calls logout", async () => {
  const { d, log } = deps();
  const root = new AppRootStore(d);
  const states: string[] = [];
  root.subscribe(() => states.push(`${root.getSnapshot().screen}${root.getSnapshot().fading ? " fading" : ""}`));
  await root.completeSignIn(session);
  expect(log).toEqual(["save", "sleep 160", "resize main"]);
  expect(states.at(-1)).toBe("main");
  expect(states).toContain("welcome fading");
  await root.signOut();
  expect(log.slice(3)).toEqual(["sleep 160", "resize welcome", "logout", "clear"]);
  expect(root.getSnapshot()).toMatchObject({ screen: "welcome", session: undefined });
});

test("a suspended account shows the message, clears the session and does not call logout", async () => {
  const { d } = deps();
  const root = new AppRootStore(d);
  await root.completeSignIn(session);
  await root.suspended("Account suspended");
  expect(root.getSnapshot()).toMatchObject({ screen: "welcome", session: undefined, message: "Account suspended" });
  expect(d.logout).not.toHaveBeenCalled();
});
