import { describe, expect, it } from "vitest";
import { hashContent, newDataKey, openEnvelope } from "../crypto";
import type { ClipRecord, E2eeClient } from "../service";
import { makeClipRecord } from "../service/testing";
import { kItemsPerCall, migratePlainClips } from "./migration";
import { MemoryService } from "./testing";

const account = newDataKey();

function plain(id: string, content: string, extra: Partial<ClipRecord> = {}): ClipRecord {
  return makeClipRecord({ id, content, ...extra });
}

/** A service whose unencrypted clips go away as they are migrated. */
function serviceWith(clips: ClipRecord[]) {
  const service = new MemoryService();
  const base = service.api("this");
  let left = clips;
  const api: typeof base = {
    ...base,
    plaintextClips: async () => (await base.plaintextClips(), { clips: left }),
    migrateClips: async (body: Parameters<E2eeClient["migrateClips"]>[0]) => {
      await base.migrateClips(body);
      left = left.filter((c) => !body.items.some((item) => item.id === c.id));
    },
  };
  return { service, api };
}

describe("migration of old clips", () => {
  it("seals text clips in one call per round and leaves what it has no key for", async () => {
    const file = plain("f", "", { file: { name: "a.bin", size: 2_000_000_000, mime: "application/octet-stream" } });
    const { service, api } = serviceWith([
      plain("a", "import os\ndef main():\n    return os.getcwd()\n"),
      plain("b", "https://example.com", { contentType: "link" }),
      plain("t", "team text", { teamId: "team-without-key" }),
      file,
    ]);
    const handed: string[] = [];
    await migratePlainClips(
      api,
      (teamId) => (teamId ? null : account),
      async (clip) => {
        handed.push(clip.id);
        return undefined;
      },
    );
    const rounds = service.calls.filter((c) => c.name === "migrateClips");
    expect(rounds).toHaveLength(1);
    const items = (rounds[0]!.args[0] as { items: { id: string; content: string }[] }).items;
    expect(items.map((i) => i.id)).toEqual(["a", "b"]);
    expect(items.map((i) => JSON.parse(openEnvelope(account, i.content)).k)).toEqual(["code", "link"]);
    // A file the callback left alone counts nothing, so the second round ends it.
    expect(handed).toEqual(["f", "f"]);
    expect(service.count("plaintextClips")).toBe(2);
  });

  it("ignores a failing file callback and ends when nothing moved", async () => {
    const file = plain("f", "", { file: { name: "a.bin", size: 10, mime: "text/plain" } });
    const { service, api } = serviceWith([file]);
    await migratePlainClips(
      api,
      () => account,
      async () => {
        throw new Error("upload failed");
      },
    );
    expect(service.count("plaintextClips")).toBe(1);
    expect(service.count("migrateClips")).toBe(0);
  });

  it("answers no keyed hash, splits its calls to the service's bound and stops at its cap", async () => {
    const limit = 250;
    const texts = Array.from({ length: 120 }, (_, i) => plain(`c${i}`, i % 2 ? "123456" : `text ${i}`));
    let listed = 0;
    const { service, api } = serviceWith(texts);
    // The service offers the same list at every round, as one that never lets go would.
    const greedy = { ...api, plaintextClips: async () => (listed++, { clips: texts }) };
    await migratePlainClips(greedy, () => account, undefined, limit);
    const calls = service.calls.map((c) => (c.args[0] as { items: { contentHash: string }[] }).items);
    expect(calls.map((items) => items.length)).toEqual([kItemsPerCall, 20, kItemsPerCall, 20, 10]);
    expect(listed).toBe(3);
    const hashes = calls.flat().map((i) => i.contentHash);
    expect(hashes.every((h) => /^h1:[0-9a-f]{64}$/.test(h))).toBe(true);
    expect(hashes).not.toContain(hashContent(account, "123456"));
    expect(new Set(hashes).size).toBe(hashes.length);
  });
});
