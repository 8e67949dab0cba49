// Records and keys for the sync tests.
import { encryptClipText, newDataKey, newKeySet, type DataKey, type KeySet } from "../crypto";
import type { ClipRecord } from "../service";
import { makeClipRecord } from "../service/testing";
import type { PageVisibility } from "./clip_store";

let serial = 0;

export function clipRecord(fields: Partial<ClipRecord> = {}): ClipRecord {
  serial++;
  return makeClipRecord({ id: `c${serial}`, content: `plain ${serial}`, ...fields });
}

/** A clip sealed under `key`, as another device would send it. */
export function sealedRecord(key: DataKey, text: string, fields: Partial<ClipRecord> = {}): ClipRecord {
  const sealed = encryptClipText(key, text, "text");
  return clipRecord({ content: sealed.content, encrypted: true, ...fields });
}

export function ringOf(...keys: DataKey[]): KeySet {
  const [account] = keys;
  if (!account) return newKeySet();
  return { account, teams: new Map(), byId: new Map(keys.map((key) => [key.keyId, key])) };
}

export { newDataKey };

/** A Storage-like map for the store's saved state. */
export function memoryStorage() {
  const map = new Map<string, string>();
  return {
    map,
    getItem: (k: string) => map.get(k) ?? null,
    setItem: (k: string, v: string) => void map.set(k, v),
    removeItem: (k: string) => void map.delete(k),
  };
}

/** The page's visibility as the web view reports it, changed by the test. */
export function fakePage() {
  let hidden = false;
  const listeners = new Set<() => void>();
  const page: PageVisibility = {
    hidden: () => hidden,
    onChange: (run) => (listeners.add(run), () => void listeners.delete(run)),
  };
  const change = (to: boolean) => {
    hidden = to;
    for (const run of [...listeners]) run();
  };
  return { page, hide: () => change(true), show: () => change(false) };
}
