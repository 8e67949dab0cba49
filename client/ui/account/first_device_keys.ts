// An interim key engine for this branch, used until the full engine (with
// pairing, recovery and team keys) is wired in through the same factory. It
// does the first-device part only: it reads this device's key record, makes
// and registers the account key when the account has none, and otherwise is
// ready only when the stored key is the registered one; any other case stays
// "locked" (pairing comes with the full engine).
import { dataKeyFromText, identityForKey, newDataKey, newKeySet, publicKeyText, type DataKey } from "../../crypto";
import type { ServerKeyState } from "../../service";
import type { KeyEngineOptions, KeyEnginePort, KeySnapshotView } from "./key_engine_port";

function readyRing(key: DataKey): KeySnapshotView {
  return { phase: "ready", ring: { account: key, teams: new Map(), byId: new Map([[key.keyId, key]]) } };
}

function storedKey(text: string | undefined, userId: string): DataKey | undefined {
  try {
    const record = JSON.parse(text ?? "null") as { userId?: unknown; key?: unknown } | null;
    if (record?.userId !== userId || typeof record.key !== "string") return undefined;
    return dataKeyFromText(record.key);
  } catch {
    return undefined;
  }
}

export function firstDeviceKeys(options: KeyEngineOptions): KeyEnginePort {
  const listeners = new Set<() => void>();
  let snapshot: KeySnapshotView = { phase: "loading", ring: newKeySet() };
  let chain = Promise.resolve();
  let disposed = false;
  const set = (next: KeySnapshotView) => {
    if (disposed) return;
    snapshot = next;
    for (const listener of [...listeners]) listener();
  };

  async function settle(state: ServerKeyState): Promise<void> {
    const stored = storedKey(await options.store.load().catch(() => undefined), options.userId);
    if (state.keyId !== null) {
      set(stored?.keyId === state.keyId ? readyRing(stored) : { phase: "locked", ring: newKeySet() });
      return;
    }
    const key = stored ?? newDataKey();
    await options.api.registerKey({
      keyId: key.keyId,
      publicKey: publicKeyText(identityForKey(key).public),
      replace: false,
    });
    await options.store.save(JSON.stringify({ v: 2, userId: options.userId, key: key.key, previous: [] }));
    set(readyRing(key));
  }

  return {
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    getSnapshot: () => snapshot,
    update(state) {
      chain = chain.then(() => settle(state)).catch(() => undefined);
      return chain;
    },
    syncTeams: () => undefined,
    onPairings: () => undefined,
    dispose() {
      disposed = true;
      listeners.clear();
    },
  };
}
