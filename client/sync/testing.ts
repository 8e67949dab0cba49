// Records and keys for the sync tests.
import { encryptClipText, newDataKey, newKeySet, type DataKey, type KeySet } from "../crypto";
import type { ClipRecord } from "../service";

let serial = 0;

export function clipRecord(fields: Partial<ClipRecord> = {}): ClipRecord {
  serial++;
  return {
    id: `c${serial}`,
    content: `plain ${serial}`,
    contentType: "text",
    deviceSource: "desktop",
    target: "all",
    isPinned: false,
    createdAt: "2026-01-01T00:00:00.000Z",
    lastCopiedAt: "2026-01-01T00:00:00.000Z",
    rev: 1,
    file: null,
    teamId: null,
    author: null,
    encrypted: false,
    ...fields,
  };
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
