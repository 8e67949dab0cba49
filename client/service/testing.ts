// A clip record for tests: a plain text clip from this desktop, sent to all
// devices, with `fields` on top.
import type { ClipRecord } from "./records";

export function makeClipRecord(fields: Partial<ClipRecord> & Pick<ClipRecord, "id">): ClipRecord {
  return {
    content: "",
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
