// Figures of the key engine in whatever engine runs this file: team key
// synchronisation with and without the share cache, an in-memory pairing,
// and the longest stall of the event loop during each engine operation.
// Prints nothing and asserts nothing: the runner lays the engines side by side.
import { type DataKey, identityForKey, newDataKey, openTeamKey, publicKeyText, sealTeamKey } from "../crypto";
import { KeyEngine, type KeySnapshot } from "../keys";
import { MemoryService, MemoryStore } from "../keys/testing";
import type { TeamKeyState } from "../service";

export type Figures = Record<string, number>;

const kTeams = 20;
const kKeysPerTeam = 5;
const me = "11111111-1111-4111-8111-111111111111";
const peer = "22222222-2222-4222-8222-222222222222";
const now = () => performance.now();

/** The longest the event loop went without a turn while it runs. */
class StallWatch {
  #longest = 0;
  #last = now();
  #running = true;

  constructor() {
    const tick = () => {
      const t = now();
      this.#longest = Math.max(this.#longest, t - this.#last);
      this.#last = t;
      if (this.#running) setTimeout(tick, 0);
    };
    setTimeout(tick, 0);
  }

  stop(): number {
    this.#running = false;
    return Math.max(this.#longest, now() - this.#last);
  }
}

/** Runs `body`; answers its time and the longest stall during it. */
async function watched(body: () => Promise<unknown>): Promise<{ ms: number; stallMs: number }> {
  const watch = new StallWatch();
  const start = now();
  await body();
  const ms = now() - start;
  return { ms, stallMs: watch.stop() };
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)]!;
}

function until(engine: KeyEngine, check: (s: KeySnapshot) => boolean): Promise<void> {
  return new Promise((done) => {
    if (check(engine.getSnapshot())) return done();
    const stop = engine.subscribe(() => {
      if (check(engine.getSnapshot())) {
        stop();
        done();
      }
    });
  });
}

function engineOn(service: MemoryService, device: string, record?: string): KeyEngine {
  return new KeyEngine({
    api: service.api(device),
    store: new MemoryStore(record),
    pins: new MemoryStore(),
    userId: me,
    refreshMe: async () => service.state(),
  });
}

const recordOf = (key: DataKey) => JSON.stringify({ v: 2, userId: me, key: key.key, previous: [] });

/** 20 teams with 5 key generations each, every share sealed for `account` by another member. */
function listedTeams(account: DataKey): TeamKeyState[] {
  const sealer = newDataKey();
  const sealerPublic = publicKeyText(identityForKey(sealer).public);
  const mine = publicKeyText(identityForKey(account).public);
  return Array.from({ length: kTeams }, (_, t) => {
    const teamId = `team-${t}`;
    const keys = Array.from({ length: kKeysPerTeam }, () => newDataKey());
    return {
      teamId,
      currentKeyId: keys[kKeysPerTeam - 1]!.keyId,
      latestKeyId: keys[kKeysPerTeam - 1]!.keyId,
      shares: keys.map((key) => ({
        keyId: key.keyId,
        sealerPublicKey: sealerPublic,
        sealed: sealTeamKey(key, teamId, me, mine, sealer),
      })),
      members: [
        { userId: me, publicKey: mine },
        { userId: peer, publicKey: sealerPublic },
      ],
      missing: [],
    };
  });
}

async function teamFigures(figures: Figures, progress: (step: string) => void): Promise<void> {
  const account = newDataKey();
  progress(`sealing ${kTeams * kKeysPerTeam} team key shares`);
  const teams = listedTeams(account);
  const start = now();
  for (const team of teams) {
    for (const share of team.shares) {
      openTeamKey(account, me, team.teamId, share.keyId, share.sealerPublicKey, share.sealed);
    }
  }
  figures["teams.openAll"] = now() - start;

  progress("first synchronisation");
  const service = new MemoryService();
  service.keyId = account.keyId;
  service.publicKey = "pk";
  service.teams = teams;
  const engine = engineOn(service, "this", recordOf(account));
  const first = await watched(async () => {
    await engine.update(service.state());
    await until(engine, (s) => s.ring.teams.size === kTeams);
  });
  figures["teams.first"] = first.ms;
  figures["teams.first.stall"] = first.stallMs;

  progress("steady synchronisations");
  const times: number[] = [];
  const steady = await watched(async () => {
    for (let i = 0; i < 30; i++) {
      const t = now();
      await engine.syncTeams();
      times.push(now() - t);
    }
  });
  figures["teams.steady"] = median(times);
  figures["teams.steady.stall"] = steady.stallMs;
  engine.dispose();
}

async function engineFigures(figures: Figures, progress: (step: string) => void): Promise<void> {
  progress("first device of a new account");
  const service = new MemoryService();
  const old = engineOn(service, "old");
  const made = await watched(() => old.update(service.state()));
  figures["first.ms"] = made.ms;
  figures["first.stall"] = made.stallMs;

  progress("pairing in memory (1.5 s polls)");
  const fresh = engineOn(service, "fresh");
  const locked = await watched(() => fresh.update(service.state()));
  figures["locked.stall"] = locked.stallMs;
  const toCode = await watched(async () => {
    old.onPairings(service.summaries("old"));
    await old.claimIncoming();
    await until(old, (s) => s.incoming?.stage === "code");
    await until(fresh, (s) => !!s.outgoing?.code);
  });
  figures["pair.code.stall"] = toCode.stallMs;
  fresh.confirmCode();
  const approve = await watched(async () => {
    await old.approveIncoming();
    await until(fresh, (s) => s.phase === "ready");
  });
  figures["pair.approve.ms"] = approve.ms;
  figures["pair.approve.stall"] = approve.stallMs;

  progress("start over");
  const reset = await watched(() => fresh.reset());
  figures["reset.stall"] = reset.stallMs;
  old.dispose();
  fresh.dispose();
}

export async function runKeysBench(progress: (step: string) => void = () => {}): Promise<Figures> {
  const figures: Figures = {};
  await teamFigures(figures, progress);
  await engineFigures(figures, progress);
  return figures;
}
