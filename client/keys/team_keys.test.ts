import { describe, expect, it, vi } from "vitest";
import * as crypto from "../crypto";
import { identityForKey, newDataKey, publicKeyText, sealTeamKey, type DataKey } from "../crypto";
import { ApiError, type TeamKeyState } from "../service";
import { KeyEngine } from "./engine";
import { TeamKeys } from "./team_keys";
import { FakeClock, MemoryService, MemoryStore } from "./testing";

vi.mock("../crypto", async (original) => {
  const real = await original<typeof import("../crypto")>();
  return { ...real, openTeamKey: vi.fn(real.openTeamKey) };
});

const me = "11111111-1111-4111-8111-111111111111";
const peer = "22222222-2222-4222-8222-222222222222";
const account = newDataKey();
const peerAccount = newDataKey();
const publicOf = (key: DataKey) => publicKeyText(identityForKey(key).public);

/** A share of `teamKey` for me, sealed by the peer. */
function shareFor(teamId: string, teamKey: DataKey) {
  return {
    keyId: teamKey.keyId,
    sealerPublicKey: publicOf(peerAccount),
    sealed: sealTeamKey(teamKey, teamId, me, publicOf(account), peerAccount),
  };
}

/** Every identity trusted: what these cases test lies beside the pins. */
const trustAll = async () => ({ maySeal: () => true, mayOpen: () => true });

function team(teamId: string, overrides: Partial<TeamKeyState> = {}): TeamKeyState {
  return { teamId, currentKeyId: null, latestKeyId: null, shares: [], members: [], missing: [], ...overrides };
}

describe("team key synchronisation", () => {
  it("opens each listed share once for the engine's life", async () => {
    const service = new MemoryService();
    const keys = [newDataKey(), newDataKey()];
    service.teams = [team("t1", { currentKeyId: keys[1]!.keyId, shares: keys.map((k) => shareFor("t1", k)) })];
    const teams = new TeamKeys(new FakeClock());
    const opened = vi.mocked(crypto.openTeamKey);
    opened.mockClear();
    await teams.sync(service.api("this"), account, me, trustAll);
    await teams.sync(service.api("this"), account, me, trustAll);
    expect(opened).toHaveBeenCalledTimes(2);
    expect(teams.currentFor("t1")).toEqual(keys[1]);
    expect(teams.all().map((k) => k.keyId)).toEqual(keys.map((k) => k.keyId));
  });

  it("skips a share that opens to another key id, leaving the team without a current key", async () => {
    const service = new MemoryService();
    const real = newDataKey();
    const share = { ...shareFor("t1", real), keyId: newDataKey().keyId };
    service.teams = [team("t1", { currentKeyId: share.keyId, shares: [share] })];
    const teams = new TeamKeys(new FakeClock());
    await teams.sync(service.api("this"), account, me, trustAll);
    expect(teams.currentFor("t1")).toBeNull();
    expect(teams.all()).toEqual([]);
  });

  it("makes a missing team key for every usable member and keeps one bad key from blocking the rest", async () => {
    const service = new MemoryService();
    const held = newDataKey();
    service.teams = [
      team("t1", {
        latestKeyId: "a".repeat(32),
        members: [
          { userId: me, publicKey: publicOf(account) },
          { userId: "broken", publicKey: "not a key" },
        ],
      }),
      team("t2", {
        currentKeyId: held.keyId,
        shares: [shareFor("t2", held)],
        missing: [
          { keyId: held.keyId, userId: peer, publicKey: publicOf(peerAccount) },
          { keyId: held.keyId, userId: "broken", publicKey: "not a key" },
          { keyId: newDataKey().keyId, userId: peer, publicKey: publicOf(peerAccount) },
        ],
      }),
    ];
    const teams = new TeamKeys(new FakeClock());
    await teams.sync(service.api("this"), account, me, trustAll);
    const created = service.calls.find((c) => c.name === "createTeamKey")!;
    expect(created.args[0]).toBe("t1");
    expect(created.args[1]).toMatchObject({ previousKeyId: "a".repeat(32), shares: [{ userId: me }] });
    expect(teams.currentFor("t1")?.keyId).toBe((created.args[1] as { keyId: string }).keyId);
    const added = service.calls.filter((c) => c.name === "addTeamShares");
    expect(added.map((c) => c.args[0])).toEqual(["t2"]);
    expect(added[0]!.args[1]).toMatchObject({ shares: [{ keyId: held.keyId, userId: peer }] });
    expect(teams.currentFor("t2")).toEqual(held);
  });

  it("keeps a refused team to itself: the others still get their keys", async () => {
    const service = new MemoryService();
    const held = newDataKey();
    const teams = new TeamKeys(new FakeClock());
    service.teams = [team("t1", { currentKeyId: held.keyId, shares: [shareFor("t1", held)] })];
    await teams.sync(service.api("this"), account, me, trustAll);
    const other = newDataKey();
    service.teams = [
      team("t1", { members: [{ userId: me, publicKey: publicOf(account) }] }),
      team("t2", { currentKeyId: other.keyId, shares: [shareFor("t2", other)] }),
    ];
    service.failNext.set("createTeamKey", new ApiError("Team not found", 404, "not_found"));
    await expect(teams.sync(service.api("this"), account, me, trustAll)).rejects.toThrow("Team not found");
    expect(teams.currentFor("t1")).toEqual(held);
    expect(teams.currentFor("t2")).toEqual(other);
  });

  it("ignores a 409 when another member's device made the key first", async () => {
    const service = new MemoryService();
    service.teams = [team("t1", { members: [{ userId: me, publicKey: publicOf(account) }] })];
    service.failNext.set("createTeamKey", new ApiError("Key exists", 409, "conflict"));
    const teams = new TeamKeys(new FakeClock());
    await teams.sync(service.api("this"), account, me, trustAll);
    expect(teams.currentFor("t1")).toBeNull();
  });
});

describe("team keys in the engine", () => {
  it("start over forgets every team key", async () => {
    const service = new MemoryService();
    service.keyId = account.keyId;
    service.publicKey = "pk";
    const teamKey = newDataKey();
    service.teams = [
      team("t1", {
        currentKeyId: teamKey.keyId,
        shares: [shareFor("t1", teamKey)],
        members: [{ userId: peer, publicKey: publicOf(peerAccount) }],
      }),
    ];
    const engine = new KeyEngine({
      api: service.api("this"),
      store: new MemoryStore(JSON.stringify({ v: 2, userId: me, key: account.key, previous: [] })),
      pins: new MemoryStore(),
      userId: me,
      refreshMe: async () => service.state(),
      clock: new FakeClock(),
    });
    await engine.update(service.state());
    await engine.syncTeams();
    expect(engine.keysFor("t1")).toEqual(teamKey);
    expect(engine.getSnapshot().ring.byId.has(teamKey.keyId)).toBe(true);
    await engine.reset();
    await engine.syncTeams();
    expect(engine.keysFor("t1")).toBeNull();
    expect(engine.getSnapshot().ring.byId.has(teamKey.keyId)).toBe(false);
    expect(engine.getSnapshot().ring.teams.size).toBe(0);
  });

  it("seals a new key for this account only under its own identity, whatever the service lists for it", async () => {
    const service = new MemoryService();
    service.keyId = account.keyId;
    service.publicKey = "pk";
    service.teams = [
      team("t1", {
        members: [
          { userId: me, publicKey: publicOf(newDataKey()) },
          { userId: peer, publicKey: publicOf(peerAccount) },
        ],
      }),
    ];
    const engine = new KeyEngine({
      api: service.api("this"),
      store: new MemoryStore(JSON.stringify({ v: 2, userId: me, key: account.key, previous: [] })),
      pins: new MemoryStore(),
      userId: me,
      refreshMe: async () => service.state(),
      clock: new FakeClock(),
    });
    await engine.update(service.state());
    await engine.syncTeams();
    const created = service.calls.find((c) => c.name === "createTeamKey")!;
    expect((created.args[1] as { shares: { userId: string }[] }).shares.map((s) => s.userId)).toEqual([peer]);
    engine.dispose();
  });
});
