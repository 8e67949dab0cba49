import { expect, test, vi } from "vitest";
import { newDataKey, newKeySet } from "../../crypto";
import type { AccountInfo, ServerKeyState } from "../../service";
import type { Timers } from "../../sync";
import type { KeyEngineOptions, KeyEnginePort, KeySnapshotView } from "./key_engine_port";
import { SignedIn } from "./signed_in";

const timers: Timers = {
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (h) => clearTimeout(h as number),
  setInterval: () => 0,
  clearInterval: () => undefined,
};

/** A service answering `me` from `account` and empty clip pages. */
function fakeFetch(account: { current: AccountInfo }) {
  return async (url: string) => {
    const path = new URL(url).pathname;
    const body =
      path === "/api/auth/me"
        ? account.current
        : path === "/api/clips"
          ? { clips: [], rev: 0, pairings: [] }
          : { changes: [], rev: 0, hasMore: false, pairings: [] };
    return new Response(JSON.stringify(body), { status: 200 });
  };
}

function fakeEngine(log: string[], options: KeyEngineOptions) {
  const listeners = new Set<() => void>();
  let snapshot: KeySnapshotView = { phase: "loading", ring: newKeySet() };
  const engine: KeyEnginePort & { settle(next: KeySnapshotView): void } = {
    subscribe: (l) => (listeners.add(l), () => listeners.delete(l)),
    getSnapshot: () => snapshot,
    update: (state: ServerKeyState) => log.push(`update ${options.userId} ${state.keyId}`),
    syncTeams: () => log.push("syncTeams"),
    onPairings: () => undefined,
    dispose: () => log.push(`dispose ${options.userId}`),
    settle(next) {
      snapshot = next;
      for (const l of listeners) l();
    },
  };
  return engine;
}

function info(keyId: string | null, teams: string[] = []): AccountInfo {
  return {
    user: { id: "u1", email: "a@b.c" },
    e2ee: { keyId, publicKey: null, legacy: null },
    teams: teams.map((id) => ({ id, name: id, memberCount: 2 })),
    settings: {},
  };
}

test("the key engine is made with the user id, updated on key-state changes only, and feeds the clip store", async () => {
  const log: string[] = [];
  const account = { current: info(null) };
  let engine: ReturnType<typeof fakeEngine> | undefined;
  const signedIn = new SignedIn({
    session: { apiUrl: "http://svc", token: "t" },
    makeKeyEngine: (options) => (engine = fakeEngine(log, options)),
    keyStore: { load: async () => undefined, save: async () => undefined },
    storage: undefined,
    timers,
    isVisible: async () => true,
    onFocus: () => () => undefined,
    toast: vi.fn(),
    onBanned: vi.fn(),
    fetch: fakeFetch(account),
    capture: () => () => undefined,
  });
  await vi.waitFor(() => expect(log).toEqual(["update u1 null", "syncTeams"]));
  expect(signedIn.keys.getSnapshot().phase).toBe("loading");
  await expect(signedIn.clips.push("while loading")).resolves.toBe("queued");

  await signedIn.account.refresh();
  expect(log).toHaveLength(2);
  account.current = info("k1", ["team-a"]);
  await signedIn.account.refresh();
  expect(log.slice(2)).toEqual(["update u1 k1", "syncTeams"]);

  const key = newDataKey();
  engine?.settle({ phase: "ready", ring: { account: key, teams: new Map(), byId: new Map([[key.keyId, key]]) } });
  expect(signedIn.keys.getSnapshot().phase).toBe("ready");

  signedIn.dispose();
  expect(log.at(-1)).toBe("dispose u1");
});
