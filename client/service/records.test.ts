import { expect, it } from "vitest";
import { isTombstone } from "./records";

const clip = {
  id: "3f2b8a4e-9c1d-4e7a-b5f0-0a1b2c3d4e5f",
  content: "e2.x",
  contentType: "text",
  deviceSource: "desktop",
  target: "all",
  isPinned: false,
  createdAt: "2024-01-01T00:00:00Z",
  lastCopiedAt: "2024-01-01T00:00:00Z",
  rev: 3,
  file: null,
  teamId: null,
  author: null,
  encrypted: true,
};

it.each([
  ["a tombstone", { id: clip.id, deleted: true, rev: 4 }, true],
  ["deleted true on any record", { ...clip, deleted: true }, true],
  ["a clip record", clip, false],
  ["deleted false", { id: clip.id, deleted: false, rev: 4 }, false],
  ["deleted as text", { id: clip.id, deleted: "true", rev: 4 }, false],
  ["deleted as 1", { id: clip.id, deleted: 1, rev: 4 }, false],
  ["null", null, false],
  ["a string", "deleted", false],
])("isTombstone of %s is %s", (_, entry, expected) => {
  expect(isTombstone(entry)).toBe(expected);
});
