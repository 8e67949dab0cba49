import { expect, test, vi } from "vitest";
import type { Clock } from "../../base";
import { newDataKey } from "../../crypto";
import { kInitialKeySnapshot } from "../../keys/engine";
import type { AccountInfo, ServerKeyState } from "../../service";
import type { KeyEngineOptions, KeyEnginePort, KeySnapshot } from "./key_engine_port";
import { KeysBinding, kNoAccountYetMessage, kNoKeyYetMessage, SignedIn } from "./signed_in";

const clock: Clock = {
  now: () => Date.now(),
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
  let snapshot: KeySnapshot = kInitialKeySnapshot;
  const engine: KeyEnginePort & { settle(next: KeySnapshot): void } = {
    subscribe: (l) => (listeners.add(l), () => listeners.delete(l)),
    getSnapshot: () => snapshot,
    update: (state: ServerKeyState) => log.push(`update ${options.userId} ${state.keyId}`),
    syncTeams: () => log.push("syncTeams"),
    onPairings: () => undefined,
    dispose: () => log.push(`dispose ${options.userId}`),
    confirmCode: () => log.push("confirmCode"),
    retryPairing: async () => undefined,
    claimIncoming: async () => undefined,
    approveIncoming: async () => undefined,
    denyIncoming: () => undefined,
    dismissIncoming: () => undefined,
    recoveryWords: () => (snapshot.phase === "ready" ? "words of the key" : null),
    recover: async (words) => log.push(`recover ${words}`),
    unlockWithPassphrase: async () => undefined,
    reset: async () => undefined,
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

test("the key engine is made with the user id, updated at every account refresh, and feeds the clip store", async () => {
  const log: string[] = [];
  const account = { current: info(null) };
  let engine: ReturnType<typeof fakeEngine> | undefined;
  const signedIn = new SignedIn({
    session: { apiUrl: "http://svc", token: "t" },
    makeKeyEngine: (options) => (engine = fakeEngine(log, options)),
    storage: undefined,
    clock,
    isVisible: async () => true,
    onFocus: () => () => undefined,
    toast: vi.fn(),
    onBanned: vi.fn(),
    fetch: fakeFetch(account),
    capture: () => () => undefined,
  });
  await vi.waitFor(() => expect(log).toEqual(["update u1 null", "syncTeams"]));
  expect(signedIn.keys.getSnapshot().phase).toBe("loading");
  await expect(signedIn.clips.push("while loading")).resolves.toBe("waiting");

  // An unchanged key state is handed on again (the engine may retry), the team list only on change.
  await signedIn.account.refresh();
  expect(log.slice(2)).toEqual(["update u1 null"]);
  account.current = info("k1", ["team-a"]);
  await signedIn.account.refresh();
  expect(log.slice(3)).toEqual(["update u1 k1", "syncTeams"]);

  await expect(signedIn.keys.recoveryWords()).rejects.toThrow(kNoKeyYetMessage);
  const key = newDataKey();
  engine?.settle({
    ...kInitialKeySnapshot,
    phase: "ready",
    ring: { account: key, teams: new Map(), byId: new Map([[key.keyId, key]]) },
  });
  expect(signedIn.keys.getSnapshot().phase).toBe("ready");
  await expect(signedIn.keys.recoveryWords()).resolves.toBe("words of the key");
  await signedIn.keys.recover("some words");
  expect(log.at(-1)).toBe("recover some words");

  signedIn.dispose();
  expect(log.at(-1)).toBe("dispose u1");
});

test("without an engine the binding is loading and refuses the user's key operations", async () => {
  const keys = new KeysBinding();
  expect(keys.getSnapshot().phase).toBe("loading");
  await expect(keys.recover("words")).rejects.toThrow(kNoAccountYetMessage);
  await expect(keys.reset()).rejects.toThrow(kNoAccountYetMessage);
  await expect(keys.recoveryWords()).rejects.toThrow(kNoKeyYetMessage);
});
