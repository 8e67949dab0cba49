// What a service that lies can get out of the engines, on the real service
// with a relay in between that rewrites its answers: no keyed hash to test
// guesses against, no team key for an identity it made up, no key of its own
// taken, and nothing for a member's new identity until the user confirms it.
import { beforeAll, afterAll, describe, expect, it } from "vitest";
import {
  type DataKey,
  encryptClipText,
  identityForKey,
  newDataKey,
  openTeamKey,
  publicKeyText,
  sealTeamKey,
} from "../../crypto";
import type { AddTeamSharesBody, CreateTeamKeyBody, MigratedClip, TeamKeysAnswer } from "../../service";
import { makeClipRecord } from "../../service/testing";
import { MemoryStore } from "../testing";
import { type Device, devicesOnService } from "./devices";
import { type Answer, type Exchange, RelayServer } from "./relay_server";

const { service, open } = devicesOnService();
const publicOf = (key: DataKey) => publicKeyText(identityForKey(key).public);

/** What the relay does with each request; passing everything on unless a test says otherwise. */
let meddle: (exchange: Exchange, forward: () => Promise<Answer>) => Promise<Answer>;
let relay: RelayServer;
const sent: Exchange[] = [];

beforeAll(async () => {
  relay = await RelayServer.start(service().baseUrl, (exchange, forward) => {
    sent.push(exchange);
    return meddle(exchange, forward);
  });
});
afterAll(() => relay?.stop());

const passOn = (_: Exchange, forward: () => Promise<Answer>) => forward();

function bodiesOf<T>(method: string, path: RegExp): T[] {
  return sent.filter((e) => e.method === method && path.test(e.path)).map((e) => e.body as T);
}

/** The listing of the teams as the service gave it, changed by `edit`. */
async function rewriteTeams(forward: () => Promise<Answer>, edit: (answer: TeamKeysAnswer) => TeamKeysAnswer) {
  const answer = await forward();
  return { status: answer.status, body: JSON.stringify(edit(JSON.parse(answer.body) as TeamKeysAnswer)) };
}

async function teamOf(...emails: string[]): Promise<string> {
  return /[0-9a-f-]{36}/.exec(await service().admin("team-create", "Crew", ...emails))![0];
}

/** Two accounts in a new team, both holding its first key. */
async function crew(name: string): Promise<{ alice: Device; bob: Device; teamId: string; first: DataKey }> {
  meddle = passOn;
  sent.length = 0;
  const alice = await open(`${name}-alice@example.com`, { signup: true, apiUrl: relay.url });
  const bob = await open(`${name}-bob@example.com`, { signup: true });
  const teamId = await teamOf(`${name}-alice@example.com`, `${name}-bob@example.com`);
  await alice.engine.syncTeams();
  await bob.engine.syncTeams();
  const first = alice.engine.keysFor(teamId)!;
  expect(bob.engine.keysFor(teamId)?.key).toBe(first.key);
  return { alice, bob, teamId, first };
}

describe("a service offering guesses for migration", () => {
  it("gets answers it cannot match to the hash of a real clip, once per account key", async () => {
    meddle = passOn;
    sent.length = 0;
    const first = await open("guess@example.com", { signup: true });
    const account = first.engine.keysFor(null)!;
    const secret = "314159";
    const real = encryptClipText(account, secret, "text");
    await first.client.create({ ...real, deviceSource: "desktop", target: "all" });

    // A device upgraded from a version whose key record kept no migration.
    const record = JSON.stringify({ v: 2, userId: first.userId, key: account.key, previous: [] });
    const guesses = Array.from({ length: 200 }, (_, i) => String(314_059 + i));
    let offered = 0;
    meddle = async (exchange, forward) => {
      if (exchange.path === "/api/e2ee/plaintext") {
        const clips = offered++ ? [] : guesses.map((text, i) => makeClipRecord({ id: `guess-${i}`, content: text }));
        return { status: 200, body: JSON.stringify({ clips }) };
      }
      if (exchange.path === "/api/e2ee/migrate") return { status: 204, body: "" };
      return forward();
    };
    const store = new MemoryStore(record);
    const upgraded = await open("guess@example.com", { store, apiUrl: relay.url });
    await expect.poll(() => store.text?.includes('"migrated"'), { timeout: 30_000 }).toBe(true);
    const answered = bodiesOf<{ items: MigratedClip[] }>("POST", /^\/api\/e2ee\/migrate$/).flatMap((b) => b.items);
    expect(answered).toHaveLength(guesses.length);
    expect(answered.map((item) => item.contentHash)).not.toContain(real.contentHash);
    expect(upgraded.engine.getSnapshot().error).toBeNull();

    // The same device started again does not run it a second time.
    const again = await open("guess@example.com", { store, apiUrl: relay.url });
    await again.engine.syncTeams();
    expect(again.calls).not.toContain("plaintextClips");
    expect(offered).toBe(2);
  }, 90_000);
});

describe("a service listing identities of its own", () => {
  it("never gets a team key sealed for them, and its own key is not taken", async () => {
    const { alice, bob, teamId, first } = await crew("fake");
    const madeUp = newDataKey();
    const swapped = newDataKey();
    const stranger = "99999999-9999-4999-8999-999999999999";
    const planted = newDataKey();
    const alicePublic = publicOf(alice.engine.keysFor(null)!);
    let current: "planted" | "real" = "planted";
    meddle = (exchange, forward) => {
      if (exchange.method !== "GET" || exchange.path !== "/api/e2ee/teams") return forward();
      return rewriteTeams(forward, ({ teams }) => ({
        teams: teams.map((team) => {
          const members = [
            ...team.members.map((m) => (m.userId === bob.userId ? { ...m, publicKey: publicOf(swapped) } : m)),
            { userId: stranger, publicKey: publicOf(madeUp) },
          ];
          const listedKeys = team.currentKeyId ? [team.currentKeyId] : [];
          const missing = listedKeys.flatMap((keyId) => [
            { keyId, userId: stranger, publicKey: publicOf(madeUp) },
            { keyId, userId: bob.userId, publicKey: publicOf(swapped) },
          ]);
          // A key sealed by someone who is no member, offered as the team's current key.
          const share = {
            keyId: planted.keyId,
            sealerPublicKey: publicOf(madeUp),
            sealed: sealTeamKey(planted, team.teamId, alice.userId, alicePublic, madeUp),
          };
          return current === "planted"
            ? { ...team, currentKeyId: planted.keyId, shares: [...team.shares, share], members, missing }
            : { ...team, members, missing };
        }),
      }));
    };
    await alice.engine.syncTeams();
    expect(alice.engine.getSnapshot().ring.byId.has(planted.keyId)).toBe(false);
    expect(alice.engine.keysFor(teamId)).toBeNull();
    expect(alice.engine.getSnapshot().ring.byId.has(first.keyId)).toBe(true);

    // A new key: sealed for Alice alone, the stranger and Bob's swapped identity wait for her.
    current = "real";
    await service().admin("team-rotate", teamId);
    await alice.engine.syncTeams();
    const second = alice.engine.keysFor(teamId)!;
    expect(second.keyId).not.toBe(first.keyId);
    const made = bodiesOf<CreateTeamKeyBody>("POST", /\/keys$/).filter((b) => b.keyId === second.keyId);
    expect(made.flatMap((b) => b.shares.map((s) => s.userId))).toEqual([alice.userId]);
    const handed = bodiesOf<AddTeamSharesBody>("POST", /\/shares$/).flatMap((b) => b.shares);
    const boxes = [...made.flatMap((b) => b.shares.map((s) => ({ ...s, keyId: b.keyId }))), ...handed];
    for (const { keyId, sealed } of boxes) {
      for (const [key, userId] of [
        [madeUp, stranger],
        [swapped, bob.userId],
      ] as const) {
        expect(() => openTeamKey(key, userId, teamId, keyId, alicePublic, sealed)).toThrow();
      }
    }
    expect(handed.filter((s) => s.userId !== alice.userId)).toEqual([]);
    const roster = alice.engine.members.getSnapshot().members.filter((m) => m.teamId === teamId);
    expect(roster.map(({ userId, mark, waiting }) => ({ userId, mark, waiting }))).toEqual(
      expect.arrayContaining([
        { userId: bob.userId, mark: "changed", waiting: true },
        { userId: stranger, mark: "new", waiting: true },
      ]),
    );

    // Once the service lists Bob's own identity again, he gets the new key without a prompt.
    meddle = passOn;
    await alice.engine.syncTeams();
    await bob.engine.syncTeams();
    expect(bob.engine.keysFor(teamId)?.key).toBe(second.key);
  }, 90_000);
});

describe("a member starting over", () => {
  it("gets nothing until confirmed, then only keys made after the confirmation", async () => {
    const { alice, bob, teamId, first } = await crew("over");
    const bobAgain = await open("over-bob@example.com");
    await bobAgain.engine.reset();
    await bobAgain.engine.syncTeams();
    expect(bobAgain.engine.keysFor(teamId)).toBeNull();

    const shares = () => bodiesOf<AddTeamSharesBody>("POST", /\/shares$/).flatMap((b) => b.shares);
    await alice.engine.syncTeams();
    expect(shares()).toEqual([]);
    const bobRow = () => alice.engine.members.getSnapshot().members.find((m) => m.userId === bob.userId);
    expect(bobRow()).toMatchObject({ mark: "changed", waiting: true });

    await alice.engine.confirmMember(bob.userId);
    await alice.engine.syncTeams();
    expect(bobRow()).toMatchObject({ mark: "verified", waiting: false });
    expect(shares()).toEqual([]);
    await bobAgain.engine.syncTeams();
    expect(bobAgain.engine.keysFor(teamId)).toBeNull();

    await service().admin("team-rotate", teamId);
    await alice.engine.syncTeams();
    const second = alice.engine.keysFor(teamId)!;
    await bobAgain.engine.syncTeams();
    expect(bobAgain.engine.keysFor(teamId)?.key).toBe(second.key);
    expect(bobAgain.engine.getSnapshot().ring.byId.has(first.keyId)).toBe(false);
  }, 120_000);
});
