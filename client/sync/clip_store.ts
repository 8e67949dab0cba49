// The signed-in account's clips in memory, kept in step with the service by
// sync passes over the change feed, with the Outbox of texts still to send.
import { newKeySet, type KeySet } from "../crypto";
import {
  ApiError,
  kCallLimitMs,
  kLimits,
  type ChangePage,
  type ClipAnswer,
  type ClipPage,
  type ClipRecord,
  type CreateClipBody,
  type PairingSummary,
  type SendTarget,
} from "../service";
import { DisplayCache, displayList, updatedList, type ClipView, type DisplayList } from "./display_list";
import {
  isHeld,
  MissingKeyError,
  isRetryable,
  kRealTimers,
  statusFromFailure,
  wasAnswered,
  withTimeLimit,
  type SyncStatus,
  type Timers,
} from "./failures";
import {
  enqueue,
  loadOutbox,
  storeOutbox,
  withoutItem,
  type Outbox,
  type OutboxItem,
  type TextStorage,
} from "./outbox";
import { createBody, createdClip } from "./send_text";
import { applyChanges, isNoChange, removeRecord, resetStore, upsertRecord, type StoreDelta } from "./store_steps";

/** The ServiceClient operations the store calls. */
export interface ClipService {
  list(limit: number): Promise<ClipPage | undefined>;
  changes(since: number): Promise<ChangePage | undefined>;
  create(body: CreateClipBody): Promise<ClipAnswer | undefined>;
  setPinned(id: string, isPinned: boolean): Promise<ClipAnswer | undefined>;
  remove(id: string): Promise<void>;
}

export interface ClipStoreOptions {
  readonly client: ClipService;
  /** Where the Outbox record lives; none keeps it in memory. */
  readonly storage?: TextStorage | undefined;
  readonly timers?: Timers;
  /** Whether the main window is visible now. */
  readonly isVisible?: () => Promise<boolean>;
  /** Calls `run` at every focus gain of the main window; answers the unsubscribe. */
  readonly onFocus?: (run: () => void) => () => void;
  readonly onPairings?: (pairings: readonly PairingSummary[]) => void | Promise<void>;
  /** The service refused a clip's key (`e2ee_key`). */
  readonly onKeyChanged?: () => void;
  /** Longest wait for one service call of a pass or a send. */
  readonly callLimitMs?: number;
}

export interface ClipStoreSnapshot {
  readonly clips: readonly ClipView[];
  readonly latest: ClipView | undefined;
  readonly status: SyncStatus;
  readonly loaded: boolean;
  readonly pendingCount: number;
}

/** The key engine's state as the store needs it. */
export interface StoreKeys {
  readonly ring: KeySet;
  /** The engine has not settled yet: texts wait instead of failing for want of a key. */
  readonly loading: boolean;
}

export type PushResult = "sent" | "queued";

export const kTickMs = 2_000;

export class ClipStore {
  readonly #options: ClipStoreOptions;
  readonly #timers: Timers;
  readonly #cache = new DisplayCache();
  readonly #listeners = new Set<() => void>();
  #store = new Map<string, ClipRecord>();
  #keys: StoreKeys = { ring: newKeySet(), loading: false };
  #cursor = 0;
  #firstPageDone = false;
  #pass: Promise<void> | undefined;
  #outbox: Outbox = [];
  #owner: string | undefined;
  #tick: unknown;
  #stopFocus: (() => void) | undefined;
  #disposed = false;
  #snapshot: ClipStoreSnapshot;
  /** The list last published and the ring it was made under. */
  #listed: { readonly ring: KeySet; readonly list: DisplayList } | undefined;

  constructor(options: ClipStoreOptions) {
    this.#options = options;
    this.#timers = options.timers ?? kRealTimers;
    this.#snapshot = { clips: [], latest: undefined, status: "connecting", loaded: false, pendingCount: 0 };
  }

  subscribe(listener: () => void): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  getSnapshot(): ClipStoreSnapshot {
    return this.#snapshot;
  }

  /** Runs the first pass and starts the two-second tick and the focus passes. */
  start(): void {
    if (this.#tick !== undefined || this.#disposed) return;
    this.#tick = this.#timers.setInterval(() => this.#onTick(), kTickMs);
    this.#stopFocus = this.#options.onFocus?.(() => void this.refresh());
    void this.refresh();
  }

  /** Stops the timer and the focus passes; requests in flight finish unobserved. */
  dispose(): void {
    this.#disposed = true;
    if (this.#tick !== undefined) this.#timers.clearInterval(this.#tick);
    this.#stopFocus?.();
    this.#listeners.clear();
  }

  /**
   * Names the account the Outbox belongs to (see `outboxOwner`). Until then
   * texts wait in memory; once known, the stored items of that account come
   * first and the texts that waited follow them.
   */
  setOwner(owner: string): void {
    if (this.#owner === owner) return;
    this.#owner = owner;
    const stored = loadOutbox(this.#options.storage, owner);
    if (this.#outbox.length === 0) {
      // Reading alone writes nothing: another account's record stays until a real change.
      this.#outbox = stored;
      this.#publish({ pendingCount: stored.length });
    } else {
      this.#setOutbox(this.#outbox.reduce(enqueue, stored));
    }
    if (this.#outbox.length > 0) void this.refresh();
  }

  setKeys(keys: StoreKeys): void {
    const before = this.#keys;
    if (before.ring === keys.ring && before.loading === keys.loading) return;
    this.#keys = keys;
    if (before.ring !== keys.ring) this.#publish({}, "all");
    if (before.loading && !keys.loading && this.#outbox.length > 0) void this.refresh();
  }

  /** Sends a text at once, or queues it when it cannot go now but may later. */
  async push(text: string, sendTarget: SendTarget = "all"): Promise<PushResult> {
    const item: OutboxItem = { content: text, target: sendTarget };
    if (this.#outbox.length === 0 && !this.#holding()) {
      try {
        await this.#sendText(item);
        return "sent";
      } catch (error) {
        // A missing key fails at once so the user learns to pair; an ended
        // session or the rate limit keeps the text for later instead.
        if (!isRetryable(error) && !(isHeld(error) && !(error instanceof MissingKeyError))) throw error;
        this.#publish({ status: statusFromFailure(error) });
      }
    }
    this.#setOutbox(enqueue(this.#outbox, item));
    void this.refresh();
    return "queued";
  }

  /** Puts a record the service answered outside the feed (an upload's clip) into the store. */
  upsert(record: ClipRecord): void {
    this.#stored(upsertRecord(this.#store, record));
  }

  async setPinned(clip: { readonly id: string }, isPinned: boolean): Promise<void> {
    const held = this.#store.get(clip.id);
    if (held) this.upsert({ ...held, isPinned });
    try {
      const answer = await this.#options.client.setPinned(clip.id, isPinned);
      if (answer?.clip) this.upsert(answer.clip);
    } catch (error) {
      if (held) this.upsert(held);
      throw error;
    }
  }

  async remove(clip: { readonly id: string }): Promise<void> {
    const held = this.#store.get(clip.id);
    this.#stored(removeRecord(this.#store, clip.id));
    try {
      await this.#options.client.remove(clip.id);
    } catch (error) {
      if (error instanceof ApiError && error.status === 404) return;
      if (held) this.upsert(held);
      throw error;
    }
  }

  /**
   * One sync pass. Passes never overlap: asked for while one runs, no second
   * pass is queued and the running one's completion is answered.
   */
  refresh(): Promise<void> {
    if (this.#disposed) return Promise.resolve();
    this.#pass ??= this.#runPass().finally(() => (this.#pass = undefined));
    return this.#pass;
  }

  async #runPass(): Promise<void> {
    try {
      const flushFailure = await this.#flushOutbox();
      // Without an answer the feed cannot be read either; with one, a failing
      // send must not keep other devices' clips and pairing requests away.
      if (flushFailure !== undefined && !wasAnswered(flushFailure)) throw flushFailure;
      await this.#readFeed();
      this.#publish({ status: flushFailure === undefined ? "synced" : statusFromFailure(flushFailure) });
    } catch (error) {
      this.#publish({ status: statusFromFailure(error) });
    }
  }

  #holding(): boolean {
    return this.#keys.loading || this.#owner === undefined;
  }

  #call<T>(call: Promise<T>): Promise<T> {
    return withTimeLimit(call, this.#options.callLimitMs ?? kCallLimitMs, this.#timers);
  }

  async #sendText(item: OutboxItem): Promise<void> {
    const body = createBody(item, this.#keys.ring);
    let answer: ClipAnswer | undefined;
    try {
      answer = await this.#call(this.#options.client.create(body));
    } catch (error) {
      if (error instanceof ApiError && error.code === "e2ee_key") this.#options.onKeyChanged?.();
      throw error;
    }
    this.upsert(createdClip(answer));
  }

  /** Sends the queued texts oldest first; answers the failure that stopped it, if any. */
  async #flushOutbox(): Promise<unknown> {
    if (this.#holding()) return undefined;
    for (let item = this.#outbox[0]; item !== undefined; item = this.#outbox[0]) {
      try {
        await this.#sendText(item);
      } catch (error) {
        if (isRetryable(error) || isHeld(error)) return error;
        // Refused for good (the text breaks a rule of the service): it could never be sent.
      }
      this.#setOutbox(withoutItem(this.#outbox, item));
    }
    return undefined;
  }

  async #readFeed(): Promise<void> {
    const { client, onPairings } = this.#options;
    if (!this.#firstPageDone) {
      const page = answered(await this.#call(client.list(kLimits.clipListLimit)));
      this.#cursor = page.rev;
      this.#firstPageDone = true;
      this.#store = resetStore(page.clips);
      this.#publish({ loaded: true }, "all");
      await onPairings?.(page.pairings);
      return;
    }
    for (;;) {
      const page = answered(await this.#call(client.changes(this.#cursor)));
      if (page.changes.length > 0) this.#stored(applyChanges(this.#store, page.changes));
      this.#cursor = page.rev;
      await onPairings?.(page.pairings);
      if (!page.hasMore) return;
    }
  }

  #onTick(): void {
    if (this.#outbox.length > 0) {
      void this.refresh();
      return;
    }
    const isVisible = this.#options.isVisible ?? (() => Promise.resolve(true));
    isVisible().then(
      (visible) => {
        if (visible) void this.refresh();
      },
      () => undefined,
    );
  }

  #setOutbox(outbox: Outbox): void {
    this.#outbox = outbox;
    if (this.#owner !== undefined) storeOutbox(this.#options.storage, this.#owner, outbox);
    this.#publish({ pendingCount: outbox.length });
  }

  #stored(delta: StoreDelta): void {
    if (!isNoChange(delta)) this.#publish({}, delta);
  }

  /** `rebuild` is the store step the list must follow, or "all" when anything may have changed. */
  #publish(change: Partial<ClipStoreSnapshot>, rebuild?: StoreDelta | "all"): void {
    const current = this.#snapshot;
    const list = rebuild ? this.#rebuild(rebuild) : undefined;
    const next = { ...current, ...list, ...change };
    const same = (Object.keys(next) as (keyof ClipStoreSnapshot)[]).every((name) => next[name] === current[name]);
    if (same) return;
    this.#snapshot = next;
    if (this.#disposed) return;
    for (const listener of [...this.#listeners]) listener();
  }

  #rebuild(step: StoreDelta | "all"): DisplayList {
    const previous = this.#listed;
    const ring = this.#keys.ring;
    const list =
      previous && step !== "all" && previous.ring === ring
        ? updatedList(previous.list, step, this.#store, ring, this.#cache)
        : displayList(this.#store, ring, this.#cache);
    this.#listed = { ring, list };
    return list;
  }

  /** Records opened for display so far (for the benchmark). */
  get openedCount(): number {
    return this.#cache.opened;
  }
}

function answered<T>(page: T | undefined): T {
  if (page === undefined) throw new Error("The service answered without a page");
  return page;
}
