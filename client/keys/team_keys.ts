// Team keys: opening the shares the service lists for this user, making a
// team's key when it has none, and handing keys on to members who lack them.
import type { Clock } from "../base";
import { type DataKey, newDataKey, openTeamKey, sealTeamKey } from "../crypto";
import type { AddedTeamShare, TeamKeyShare, TeamKeyShareBody, TeamKeyState } from "../service";
import { GiveWay } from "./give_way";
import type { MemberTrust } from "./member_pins";
import type { E2eeApi } from "./types";

/** The service takes at most this many shares in one `addTeamShares` call. */
export const kSharesPerCall = 500;

/** Reads the service's listing of the teams and answers whom to trust in it. */
export type TrustFor = (teams: readonly TeamKeyState[]) => Promise<MemberTrust>;

/** What one share opened to, and everything that decided it. */
interface Opened {
  readonly accountKeyId: string;
  readonly teamId: string;
  readonly keyId: string;
  readonly sealerPublicKey: string;
  readonly key: DataKey | null;
}

function sameShare(a: Opened, b: Opened): boolean {
  return (
    a.accountKeyId === b.accountKeyId &&
    a.teamId === b.teamId &&
    a.keyId === b.keyId &&
    a.sealerPublicKey === b.sealerPublicKey
  );
}

/** What this device holds of one team. */
interface TeamHold {
  /** Key id → every key of the team this device opened or made. */
  readonly keys: ReadonlyMap<string, DataKey>;
  readonly current: DataKey | null;
}

export class TeamKeys {
  /** Paces the long runs of sealed boxes (see `GiveWay`). */
  readonly #clock: Clock;
  #teams = new Map<string, TeamHold>();
  // Opening a sealed box costs tens of milliseconds in the product's engine,
  // and every synchronisation lists every share again. What a share opened to
  // (or that it did not open) depends only on its texts and our account key;
  // kept by the box text, the rest compared on use.
  #opened = new Map<string, Opened>();

  constructor(clock: Clock) {
    this.#clock = clock;
  }

  /** Each team's current key, for sealing. */
  current(): Map<string, DataKey> {
    const current = new Map<string, DataKey>();
    for (const [teamId, hold] of this.#teams) if (hold.current) current.set(teamId, hold.current);
    return current;
  }

  /** Every team key this device holds, current or older. */
  all(): DataKey[] {
    return [...this.#teams.values()].flatMap((hold) => [...hold.keys.values()]);
  }

  currentFor(teamId: string): DataKey | null {
    return this.#teams.get(teamId)?.current ?? null;
  }

  forget(): void {
    this.#teams = new Map();
    this.#opened = new Map();
  }

  /**
   * One synchronisation with the service's view of the teams, sealing and
   * opening with `account`. Keys are sealed and handed on only to identities
   * `trustFor` allows, and shares taken only from the sealers it allows. A
   * team that fails keeps what it held before and does not hold up the
   * others; the first such failure is raised at the end.
   */
  async sync(api: E2eeApi, account: DataKey, userId: string, trustFor: TrustFor): Promise<void> {
    const listed = (await api.teamKeys())?.teams ?? [];
    const trust = await trustFor(listed);
    const opened = new Map<string, Opened>();
    const teams = new Map<string, TeamHold>();
    const giveWay = new GiveWay(this.#clock);
    let failure: { error: unknown } | undefined;
    for (const team of listed) {
      try {
        teams.set(team.teamId, await this.#syncTeam(api, account, userId, team, trust, opened, giveWay));
      } catch (error) {
        failure ??= { error };
        const kept = this.#teams.get(team.teamId);
        if (kept) teams.set(team.teamId, kept);
      }
    }
    this.#teams = teams;
    this.#opened = opened;
    if (failure) throw failure.error;
  }

  async #syncTeam(
    api: E2eeApi,
    account: DataKey,
    userId: string,
    team: TeamKeyState,
    trust: MemberTrust,
    opened: Map<string, Opened>,
    giveWay: GiveWay,
  ): Promise<TeamHold> {
    const keys = new Map<string, DataKey>();
    for (const share of team.shares) {
      // A key from a sealer who is no trusted member could be the service's own.
      if (!trust.mayOpen(share.sealerPublicKey)) continue;
      const key = await this.#open(account, userId, team.teamId, share, opened, giveWay);
      if (key) keys.set(key.keyId, key);
    }
    if (team.currentKeyId) {
      await handOn(api, account, team, keys, trust, giveWay);
      return { keys, current: keys.get(team.currentKeyId) ?? null };
    }
    const made = newDataKey();
    const recipients = team.members.filter((member) => trust.maySeal(member.userId, member.publicKey, null));
    const shares = await sealShares(made, team.teamId, recipients, account, giveWay);
    if (shares.length === 0) throw new Error("Invalid public key");
    let current: DataKey | null = null;
    try {
      await api.createTeamKey(team.teamId, { keyId: made.keyId, previousKeyId: team.latestKeyId, shares });
      current = made;
    } catch (error) {
      // Another member's device made the team's key first; its share comes later.
      if ((error as { status?: unknown }).status !== 409) throw error;
    }
    await handOn(api, account, team, keys, trust, giveWay);
    return { keys: current ? new Map([...keys, [made.keyId, made]]) : keys, current };
  }

  async #open(
    account: DataKey,
    userId: string,
    teamId: string,
    share: TeamKeyShare,
    opened: Map<string, Opened>,
    giveWay: GiveWay,
  ): Promise<DataKey | null> {
    const wanted = {
      accountKeyId: account.keyId,
      teamId,
      keyId: share.keyId,
      sealerPublicKey: share.sealerPublicKey,
      key: null,
    };
    const known = opened.get(share.sealed) ?? this.#opened.get(share.sealed);
    if (known && sameShare(known, wanted)) {
      opened.set(share.sealed, known);
      return known.key;
    }
    await giveWay.now();
    let key: DataKey | null;
    try {
      key = openTeamKey(account, userId, teamId, share.keyId, share.sealerPublicKey, share.sealed);
    } catch {
      key = null;
    }
    opened.set(share.sealed, { ...wanted, key });
    return key;
  }
}

/** Shares of `key` for each member whose public key is usable; the others are left out. */
async function sealShares(
  key: DataKey,
  teamId: string,
  members: readonly { readonly userId: string; readonly publicKey: string }[],
  account: DataKey,
  giveWay: GiveWay,
): Promise<TeamKeyShareBody[]> {
  const shares: TeamKeyShareBody[] = [];
  for (const member of members) {
    await giveWay.now();
    try {
      shares.push({
        userId: member.userId,
        sealed: sealTeamKey(key, teamId, member.userId, member.publicKey, account),
      });
    } catch {
      // One member's unusable public key must not keep the key from the rest.
    }
  }
  return shares;
}

/**
 * Seals the keys this device holds for trusted members listed as missing
 * them, at most `kSharesPerCall` a call. Failures are ignored.
 */
async function handOn(
  api: E2eeApi,
  account: DataKey,
  team: TeamKeyState,
  keys: ReadonlyMap<string, DataKey>,
  trust: MemberTrust,
  giveWay: GiveWay,
): Promise<void> {
  const shares: AddedTeamShare[] = [];
  for (const entry of team.missing) {
    const key = keys.get(entry.keyId);
    if (!key || !trust.maySeal(entry.userId, entry.publicKey, key.keyId)) continue;
    for (const share of await sealShares(key, team.teamId, [entry], account, giveWay)) {
      shares.push({ ...share, keyId: key.keyId });
    }
  }
  for (let start = 0; start < shares.length; start += kSharesPerCall) {
    try {
      await api.addTeamShares(team.teamId, { shares: shares.slice(start, start + kSharesPerCall) });
    } catch {
      // The next synchronisation, here or on another member's device, tries again.
    }
  }
}
