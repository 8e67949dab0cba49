// The one owner of the signed-in user's keys on this device.
import {
  type DataKey,
  dataKeyFromText,
  identityForKey,
  keyFromRecoveryWords,
  type KeySet,
  newDataKey,
  newKeySet,
  publicKeyText,
  recoveryWordsFor,
  unwrapLegacyKey,
} from "../crypto";
import { Store, systemClock, Timer } from "../base";
import type { PairingSummary } from "../service";
import { Approver } from "./approver";
import { Chain, errorMessage } from "./chain";
import type { EngineContext } from "./context";
import { MemberPins } from "./member_pins";
import { adoptedRecord, type KeyRecord, keyRecordText, parseKeyRecord, retiredRecord } from "./key_record";
import { legacyKeys, pairingKeys, readyKeys, withIncoming, withMigrating, withOutgoing } from "./key_snapshot";
import { migratePlainClips } from "./migration";
import { Requester } from "./requester";
import { TeamKeys } from "./team_keys";
import { timeLimited, timeLimitedApi } from "./time_limited";
import type { E2eeApi, KeyEngineOptions, KeyFactsChange, KeySnapshot, LoadingKeys, ServerKeyState } from "./types";

export const kOlderKeyMessage = "That recovery key is for a different (older) key of this account.";
export const kNoPassphraseMessage = "This account has no old passphrase";
export const kTeamSyncMs = 60_000;

/** What an engine shows before it has read anything; also what the window shows while it has none. */
export const kInitialKeySnapshot: LoadingKeys = Object.freeze({
  phase: "loading",
  ring: newKeySet(),
  outgoing: null,
  incoming: null,
  legacy: false,
  keyChanged: false,
  migrating: false,
  error: null,
  storeError: null,
});

/** What a registration does to a key the account may already have. */
type Registration = { readonly replace: boolean };

export class KeyEngine extends Store<KeySnapshot> {
  readonly #options: KeyEngineOptions;
  readonly #api: E2eeApi;
  readonly #userId: string;
  readonly #chain: Chain;
  readonly #requester: Requester;
  readonly #approver: Approver;
  readonly #teams: TeamKeys;
  /** Team members' identities as this device has seen them. */
  readonly members: MemberPins;
  readonly #teamTimer: Timer;
  // DataKey objects by key text: the account identity is cached per object.
  readonly #keys = new Map<string, DataKey>();
  #disposed = false;
  #stored: KeyRecord | undefined;
  #account: DataKey | null = null;
  #server: ServerKeyState | null = null;
  /** A key saved before its first registration went through. */
  #unregistered: string | null = null;
  #migrated = false;
  /** Old clips are being encrypted; shown while ready. */
  #migrating = false;

  constructor(options: KeyEngineOptions) {
    super(kInitialKeySnapshot);
    const clock = options.clock ?? systemClock;
    this.#options = { ...options, refreshMe: timeLimited(options.refreshMe, clock) };
    this.#api = timeLimitedApi(options.api, clock);
    this.#userId = options.userId;
    this.#chain = new Chain((message) => this.#set({ error: message }));
    this.#teamTimer = new Timer(clock);
    this.#teams = new TeamKeys(clock);
    this.members = new MemberPins(options.pins, options.userId);
    const ctx: EngineContext = {
      api: this.#api,
      userId: this.#userId,
      clock,
      chain: this.#chain,
      isDisposed: () => this.#disposed,
      snapshot: () => this.getSnapshot(),
      setError: (error) => this.#set({ error }),
      setOutgoing: (outgoing) => this.#publish(withOutgoing(this.getSnapshot(), outgoing)),
      setIncoming: (incoming) => this.#publish(withIncoming(this.getSnapshot(), incoming)),
      account: () => this.#account,
      serverKeyId: () => this.#server?.keyId ?? null,
      adopt: (key) => this.#adopt(key),
    };
    this.#requester = new Requester(ctx);
    this.#approver = new Approver(ctx);
  }

  /**
   * Settles this device's keys against the account's key state. Cheap to call
   * at every account refresh: an unchanged state is settled again only while
   * the engine is stuck ("loading", or "locked" without a request).
   */
  update(state: ServerKeyState): Promise<void> {
    return this.#chain.quiet(() => this.#update(state));
  }

  dispose(): void {
    this.#disposed = true;
    this.#requester.stop();
    this.#approver.stop();
    this.#teamTimer.stop();
    this.unsubscribeAll();
  }

  startPairing(): Promise<void> {
    return this.#chain.quiet(() => this.#requester.start());
  }

  confirmCode(): void {
    this.#requester.confirm();
  }

  retryPairing(): Promise<void> {
    return this.#chain.quiet(() => this.#requester.retry());
  }

  /**
   * Every page of the change feed. A waiting feed answers when something of
   * the account changed, a pairing step included, so the polls of both sides
   * look at once rather than at their next tick.
   */
  onPairings(list: readonly PairingSummary[]): void {
    this.#approver.offer(list);
    this.#requester.nudge();
    this.#approver.nudge();
  }

  claimIncoming(): Promise<void> {
    return this.#chain.rethrowing(() => this.#approver.claim());
  }

  approveIncoming(): Promise<void> {
    return this.#chain.rethrowing(() => this.#approver.approve());
  }

  denyIncoming(): void {
    this.#approver.deny();
  }

  dismissIncoming(): void {
    this.#approver.dismiss();
  }

  /** The 24 words of the account key, or null while the device is not ready. */
  recoveryWords(): string | null {
    return this.getSnapshot().phase === "ready" && this.#account ? recoveryWordsFor(this.#account) : null;
  }

  recover(words: string): Promise<void> {
    return this.#chain.rethrowing(async () => {
      const key = keyFromRecoveryWords(words);
      if (key.keyId !== this.#server?.keyId) throw new Error(kOlderKeyMessage);
      await this.#requester.abandon();
      await this.#adopt(this.#keyObject(key));
    });
  }

  unlockWithPassphrase(passphrase: string): Promise<void> {
    return this.#chain.rethrowing(async () => {
      const legacy = this.#server?.legacy;
      if (!legacy) throw new Error(kNoPassphraseMessage);
      const key = await unwrapLegacyKey(passphrase, legacy);
      await this.#registerAndAdopt(this.#keyObject(key), { replace: false });
    });
  }

  /** Start over: a brand-new account key replaces the old one for every device. */
  reset(): Promise<void> {
    return this.#chain.rethrowing(async () => {
      await this.#requester.abandon();
      await this.#registerAndAdopt(newDataKey(), { replace: true });
    });
  }

  syncTeams(): Promise<void> {
    return this.#chain.quiet(() => this.#syncTeams());
  }

  /**
   * The user checked `userId`'s listed identity: team keys go to it from now
   * on, and when it replaced an identity trusted before, only keys this
   * device does not hold yet.
   */
  confirmMember(userId: string): Promise<void> {
    return this.#chain.rethrowing(async () => {
      await this.members.confirm(
        userId,
        this.#teams.all().map((key) => key.keyId),
      );
      void this.syncTeams();
    });
  }

  /** A team's current key with a team id, else the account key; null when this device lacks it. */
  keysFor(teamId?: string | null): DataKey | null {
    return teamId ? this.#teams.currentFor(teamId) : this.#account;
  }

  /** Publishes what any phase may change; nothing after dispose. */
  #set(change: KeyFactsChange): void {
    this.#publish({ ...this.getSnapshot(), ...change });
  }

  #setMigrating(migrating: boolean): void {
    this.#migrating = migrating;
    this.#publish(withMigrating(this.getSnapshot(), migrating));
  }

  #enterReady(): void {
    this.#publish(readyKeys(this.getSnapshot(), this.#migrating));
  }

  /** Locked, asking for the key; a request being answered here is dropped. */
  #enterPairing(keyChanged: boolean): void {
    this.#approver.stop();
    this.#publish(pairingKeys(this.getSnapshot(), keyChanged));
  }

  #enterLegacy(): void {
    this.#approver.stop();
    this.#requester.stop();
    this.#publish(legacyKeys(this.getSnapshot()));
  }

  #publish(next: KeySnapshot): void {
    if (!this.#disposed) this.set(Object.freeze(next));
  }

  async #update(state: ServerKeyState): Promise<void> {
    if (this.#disposed) return;
    const unchanged = this.#server !== null && sameKeyState(this.#server, state);
    this.#server = state;
    const { phase, outgoing, legacy } = this.getSnapshot();
    if (unchanged && (phase === "ready" || (phase === "locked" && (outgoing || legacy)))) return;
    // A record that could not be read is not "no record": settling without it
    // could save over it.
    if (!this.#stored) {
      this.#stored = parseKeyRecord(await this.#storeCall(() => this.#options.store.load()), this.#userId);
    }
    await this.#settle();
  }

  async #settle(): Promise<void> {
    const server = this.#server;
    if (!server) return;
    const record = this.#stored;
    const stored = record ? this.#keyFromText(record.key) : null;
    if (server.keyId && stored?.keyId === server.keyId) {
      this.#account = stored;
      if (!server.publicKey) await this.#register(stored, { replace: false });
      await this.#requester.abandon();
      this.#unregistered = null;
      this.#rebuildRing();
      this.#enterReady();
      this.#afterReady();
    } else if (server.keyId) {
      if (record) await this.#save(retiredRecord(record));
      this.#account = null;
      this.#rebuildRing();
      const keyChanged = record !== undefined && record.key !== this.#unregistered;
      this.#enterPairing(keyChanged);
      if (!this.getSnapshot().outgoing) await this.#requester.start();
    } else if (server.legacy && !stored) {
      this.#account = null;
      this.#rebuildRing();
      this.#enterLegacy();
    } else {
      await this.#registerFirst(stored);
    }
  }

  /** The account has no key yet: this device's becomes it, unless another device wins the race. */
  async #registerFirst(stored: DataKey | null): Promise<void> {
    const key = stored ?? newDataKey();
    // Saved first: a key registered but never saved would lock every device out.
    if (!stored) await this.#save(adoptedRecord(this.#stored, this.#userId, key.key));
    this.#unregistered = key.key;
    try {
      await this.#register(key, { replace: false });
    } catch (error) {
      if ((error as { status?: unknown }).status !== 409) throw error;
      const fresh = await this.#options.refreshMe();
      if (!fresh.keyId) throw error;
      this.#server = fresh;
      await this.#settle();
      return;
    }
    await this.#adopt(key);
  }

  /**
   * Saves `key` as the account key, then registers it. When the registration
   * fails and the service turns out to still have its old key, the old record
   * is put back; when the service cannot be asked, the new record stays, a
   * harmless unregistered key.
   */
  async #registerAndAdopt(key: DataKey, registration: Registration): Promise<void> {
    const before = this.#stored;
    await this.#save(adoptedRecord(before, this.#userId, key.key));
    this.#unregistered = key.key;
    try {
      await this.#register(key, registration);
    } catch (error) {
      const fresh = await this.#options.refreshMe().catch(() => null);
      if (fresh?.keyId !== key.keyId) {
        if (fresh && before) await this.#save(before).catch(() => undefined);
        throw error;
      }
    }
    if (registration.replace) this.#teams.forget();
    this.#becomeReady(key);
  }

  async #register(key: DataKey, { replace }: Registration): Promise<void> {
    await this.#api.registerKey({ keyId: key.keyId, publicKey: publicKeyText(identityForKey(key).public), replace });
  }

  async #save(record: KeyRecord): Promise<void> {
    await this.#storeCall(() => this.#options.store.save(keyRecordText(record)));
    this.#stored = record;
  }

  /** A credential-store call whose failure is also published as `storeError`, for the banner. */
  async #storeCall<T>(call: () => Promise<T>): Promise<T> {
    try {
      const value = await call();
      if (this.getSnapshot().storeError !== null) this.#set({ storeError: null });
      return value;
    } catch (error) {
      this.#set({ storeError: errorMessage(error) });
      throw error;
    }
  }

  async #adopt(key: DataKey): Promise<void> {
    await this.#save(adoptedRecord(this.#stored, this.#userId, key.key));
    this.#becomeReady(key);
  }

  #becomeReady(key: DataKey): void {
    this.#account = key;
    this.#unregistered = null;
    this.#requester.stop();
    this.#server = { keyId: key.keyId, publicKey: this.#server?.publicKey ?? null, legacy: null };
    this.#rebuildRing();
    this.#enterReady();
    this.#afterReady();
  }

  #afterReady(): void {
    if (!this.#teamTimer.pending) this.#armTeamTimer();
    void this.syncTeams().then(() => this.#migrateOnce());
  }

  #armTeamTimer(): void {
    if (this.#disposed) return;
    this.#teamTimer.arm(kTeamSyncMs, () => {
      void this.syncTeams();
      this.#armTeamTimer();
    });
  }

  async #syncTeams(): Promise<void> {
    const account = this.#account;
    if (this.#disposed || this.getSnapshot().phase !== "ready" || !account) return;
    try {
      const own = publicKeyText(identityForKey(account).public);
      await this.#teams.sync(this.#api, account, this.#userId, (teams) => this.members.trust(teams, own));
    } finally {
      if (this.#account === account) this.#rebuildRing();
    }
  }

  /** Once per engine, and once per account key on this device: the record keeps which key it ran for. */
  async #migrateOnce(): Promise<void> {
    const account = this.#account;
    if (this.#migrated || !account || this.#disposed || this.#stored?.migrated === account.keyId) return;
    this.#migrated = true;
    this.#setMigrating(true);
    try {
      await migratePlainClips(this.#api, (teamId) => this.keysFor(teamId), this.#options.migrateFile);
      await this.#chain.quiet(async () => {
        if (this.#account === account && this.#stored) await this.#save({ ...this.#stored, migrated: account.keyId });
      });
    } catch (error) {
      this.#set({ error: error instanceof Error ? error.message : String(error) });
    } finally {
      this.#setMigrating(false);
    }
  }

  #keyObject(key: DataKey): DataKey {
    const known = this.#keys.get(key.key);
    if (known) return known;
    this.#keys.set(key.key, key);
    return key;
  }

  /** The DataKey of a key text, made once per text; fails for a text that is not a key. */
  #keyFromText(text: string): DataKey {
    return this.#keys.get(text) ?? this.#keyObject(dataKeyFromText(text));
  }

  /** Publishes the keys usable here; an unchanged ring is not published again. */
  #rebuildRing(): void {
    const byId = new Map<string, DataKey>();
    for (const text of this.#stored?.previous ?? []) {
      try {
        const key = this.#keyFromText(text);
        byId.set(key.keyId, key);
      } catch {
        // A damaged earlier key only leaves its old clips locked.
      }
    }
    if (this.#account) byId.set(this.#account.keyId, this.#account);
    for (const key of this.#teams.all()) byId.set(key.keyId, key);
    const ring: KeySet = Object.freeze({ account: this.#account, teams: this.#teams.current(), byId });
    if (!sameRing(ring, this.getSnapshot().ring)) this.#set({ ring });
  }
}

function sameKeyState(a: ServerKeyState, b: ServerKeyState): boolean {
  return a.keyId === b.keyId && a.publicKey === b.publicKey && (a.legacy === null) === (b.legacy === null);
}

function sameMap(a: ReadonlyMap<string, DataKey>, b: ReadonlyMap<string, DataKey>): boolean {
  if (a.size !== b.size) return false;
  for (const [id, key] of a) if (b.get(id) !== key) return false;
  return true;
}

function sameRing(a: KeySet, b: KeySet): boolean {
  return a.account === b.account && sameMap(a.byId, b.byId) && sameMap(a.teams, b.teams);
}
