// Team keys across accounts and the migration of old clips, on the real service.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { decryptForDisplay, encryptClipText } from "../../crypto";
import type { ClipRecord, CreateTeamKeyBody } from "../../service";
import { MemoryStore } from "../testing";
import { devicesOnService, type Device, until } from "./devices";

const { service, open } = devicesOnService();

function created(d: Device): CreateTeamKeyBody[] {
  return d.calls.flatMap((name, i) => (name === "createTeamKey" ? [d.args[i]![1] as CreateTeamKeyBody] : []));
}

describe("team keys", () => {
  it("are made, shared, rotated when a member leaves, and handed on to a new member", async () => {
    const alice = await open("alice@example.com", { signup: true });
    const bob = await open("bob@example.com", { signup: true });
    const carol = await open("carol@example.com", { signup: true });
    const teamId = /[0-9a-f-]{36}/.exec(
      await service().admin("team-create", "Crew", "alice@example.com", "bob@example.com"),
    )![0];

    await alice.engine.syncTeams();
    const first = alice.engine.keysFor(teamId)!;
    expect(created(alice)).toEqual([expect.objectContaining({ keyId: first.keyId, previousKeyId: null })]);
    await bob.engine.syncTeams();
    expect(bob.engine.keysFor(teamId)?.key).toBe(first.key);

    const sent = await alice.client.create({
      ...encryptClipText(first, "for the crew", "text"),
      deviceSource: "desktop",
      target: "all",
      teamId,
    });
    const received = (await bob.client.list())!.clips.find((c) => c.id === sent!.clip.id)!;
    expect(decryptForDisplay(received, bob.engine.getSnapshot().ring).content).toBe("for the crew");

    await service().admin("team-remove", teamId, "bob@example.com");
    await alice.engine.syncTeams();
    const second = alice.engine.keysFor(teamId)!;
    expect(second.keyId).not.toBe(first.keyId);
    expect(created(alice)[1]).toMatchObject({ keyId: second.keyId, previousKeyId: first.keyId });
    expect(alice.engine.getSnapshot().ring.byId.has(first.keyId)).toBe(true);
    await bob.engine.syncTeams();
    expect(bob.engine.keysFor(teamId)).toBeNull();

    // A member who joins later gets the team's keys once a member's device confirms them.
    await service().admin("team-add", teamId, "carol@example.com");
    await carol.engine.syncTeams();
    expect(carol.engine.keysFor(teamId)).toBeNull();
    await alice.engine.syncTeams();
    expect(alice.calls).not.toContain("addTeamShares");
    expect(alice.engine.members.getSnapshot().members).toContainEqual(
      expect.objectContaining({ userId: carol.userId, mark: "new", waiting: true }),
    );
    await alice.engine.confirmMember(carol.userId);
    await alice.engine.syncTeams();
    expect(alice.calls).toContain("addTeamShares");
    await carol.engine.syncTeams();
    expect(carol.engine.keysFor(teamId)?.key).toBe(second.key);
  }, 90_000);
});

describe("migration of clips saved before encryption", () => {
  it("encrypts text clips keeping or classifying their kind, and hands file clips to migrateFile", async () => {
    const first = await open("dave@example.com", { signup: true });
    const seeds: [string, string][] = [
      ["import os\ndef main():\n    return os.getcwd()\n", "text"],
      ["https://example.com/a", "link"],
      ["plain words to keep", "text"],
    ];
    const ids = new Map<string, string>();
    for (const [text, type] of seeds)
      ids.set(await service().admin("seed-plain", "dave@example.com", text, "--type", type), text);
    const path = join(service().dataDir, "notes.txt");
    writeFileSync(path, "old file");
    const fileId = await service().admin("seed-plain-file", "dave@example.com", path, "--mime", "text/plain");
    const handed: string[] = [];
    // The first device ran its migration at once; a device upgraded from a
    // version whose key record kept none finds the old clips.
    const { migrated: _ran, ...upgraded } = JSON.parse(first.store.text!) as Record<string, unknown>;
    expect(_ran).toBe(first.engine.keysFor(null)!.keyId);
    const restarted = await open("dave@example.com", {
      store: new MemoryStore(JSON.stringify(upgraded)),
      migrateFile: async (clip: ClipRecord, key) => {
        handed.push(`${clip.id}:${key.keyId}`);
        await restarted.client.remove(clip.id);
        return { clip };
      },
    });
    await until(
      async () => (await restarted.client.e2ee.plaintextClips())!.clips.length === 0,
      30_000,
      "the migration",
    );
    await until(() => !restarted.engine.getSnapshot().migrating, 30_000, "the migration to end");
    expect(restarted.calls.filter((name) => name === "migrateClips")).toHaveLength(1);
    const account = restarted.engine.keysFor(null)!;
    expect(handed).toEqual([`${fileId}:${account.keyId}`]);
    const ring = restarted.engine.getSnapshot().ring;
    const shown = (await restarted.client.list())!.clips
      .filter((c) => ids.has(c.id))
      .map((c) => ({ encrypted: c.encrypted, ...pick(decryptForDisplay(c, ring)) }));
    expect(shown).toEqual(
      expect.arrayContaining([
        { encrypted: true, content: seeds[0]![0], contentType: "code" },
        { encrypted: true, content: seeds[1]![0], contentType: "link" },
        { encrypted: true, content: seeds[2]![0], contentType: "text" },
      ]),
    );
    expect(shown).toHaveLength(3);
  }, 90_000);
});

function pick(record: { content: string; contentType: string }) {
  return { content: record.content, contentType: record.contentType };
}
