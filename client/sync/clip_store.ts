// The signed-in account's clips in memory, kept in step with the service by
// sync passes over the change feed, with the Outbox of texts still to send.
import { type Clock, Store, systemClock } from "../base";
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
  type WaitedChanges,
} from "../service";
import { DisplayCache, displayList, updatedList, type ClipView, type DisplayList } from "./display_list";
import {
  isHeld,
  MissingKeyError,
  isRetryable,
  statusFromFailure,
  wasAnswered,
  withTimeLimit,
  type SyncStatus,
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
import { afterWait, followsAtOnce, kWaitSeconds, type FeedMode } from "./feed_wait";
import { createBody, createdClip } from "./send_text";
import { applyChanges, isNoChange, removeRecord, resetStore, upsertRecord, type StoreDelta } from "./store_steps";

/** Whether the page is shown, as the web view says; lets a hidden window skip even the Host's query. */
export interface PageVisibility {
  hidden(): boolean;
  /** Calls `run` whenever the page is shown or hidden; answers the unsubscribe. */
  onChange(run: () => void): () => void;
}

const kDocumentVisibility: PageVisibility | undefined =
  typeof document === "undefined"
    ? undefined
    : {
        hidden: () => document.hidden,
        onChange: (run) => {
          document.addEventListener("visibilitychange", run);
          return () => document.removeEventListener("visibilitychange", run);
        },
      };

/** The ServiceClient operations the store calls. */
export interface ClipService {
  list(limit: number): Promise<ClipPage | undefined>;
  changes(since: number): Promise<ChangePage | undefined>;
  /** The feed held back by the service for news; without it the store ticks. */
  waitForChanges?(since: number, seconds: number, signal: AbortSignal): Promise<WaitedChanges>;
  create(body: CreateClipBody): Promise<ClipAnswer | undefined>;
  setPinned(id: string, isPinned: boolean): Promise<ClipAnswer | undefined>;
  remove(id: string): Promise<void>;
}

export interface ClipStoreOptions {
  readonly client: ClipService;
  /** Where the Outbox record lives; none keeps it in memory. */
  readonly storage?: TextStorage | undefined;
  readonly clock?: Clock;
  /** Whether the main window is visible now. */
  readonly isVisible?: () => Promise<boolean>;
  /** Calls `run` at every focus gain of the main window; answers the unsubscribe. */
  readonly onFocus?: (run: () => void) => () => void;
  /** The page's own visibility; the document's by default. */
  readonly page?: PageVisibility | undefined;
  readonly onPairings?: (pairings: readonly PairingSummary[]) => void | Promise<void>;
  /**
   * Whether this device takes part in a pairing now. Each of its steps wakes
   * every waiting device with a page that holds no clips, and the next step
   * (the approval a requester waits for) must find a request parked again.
   */
  readonly pairingUnderWay?: () => boolean;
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

/** `waiting`: queued because this computer's key is still being read. */
export type PushResult = "sent" | "queued" | "waiting";

export const kTickMs = 2_000;

export class ClipStore extends Store<ClipStoreSnapshot> {
  readonly #options: ClipStoreOptions;
  readonly #clock: Clock;
  readonly #cache = new DisplayCache();
  #store = new Map<string, ClipRecord>();
  #keys: StoreKeys = { ring: newKeySet(), loading: false };
  #cursor = 0;
  #firstPageDone = false;
  #pass: Promise<void> | undefined;
  #feed: FeedMode = { kind: "probing" };
  /** Abandons the waiting request in flight, if any. */
  #parked: AbortController | undefined;
  /** A pass must run now: the next read of the feed does not wait. */
  #urgent = false;
  /** The last pass ended well: the next waiting pass may follow at once. */
  #lastPassFine = false;
  #outbox: Outbox = [];
  #owner: string | undefined;
  #started = false;
  /** The two-second interval while it is armed (see `#armTick`). */
  #tick: unknown;
  #stopFocus: (() => void) | undefined;
  #stopPage: (() => void) | undefined;
  #disposed = false;
  /** The list last published and the ring it was made under. */
  #listed: { readonly ring: KeySet; readonly list: DisplayList } | undefined;

  constructor(options: ClipStoreOptions) {
    super({ clips: [], latest: undefined, status: "connecting", loaded: false, pendingCount: 0 });
    this.#options = options;
    this.#clock = options.clock ?? systemClock;
  }

  /** Runs the first pass and starts the two-second tick and the focus passes. */
  start(): void {
    if (this.#started || this.#disposed) return;
    this.#started = true;
    this.#stopFocus = this.#options.onFocus?.(() => void this.refresh());
    this.#stopPage = this.#page()?.onChange(() => this.#onPageChange());
    this.#armTick();
    void this.refresh();
  }

  /** Stops the timer and the focus passes; requests in flight finish unobserved. */
  dispose(): void {
    this.#disposed = true;
    this.#parked?.abort();
    this.#armTick();
    this.#stopFocus?.();
    this.#stopPage?.();
    this.unsubscribeAll();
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
      this.#armTick();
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
    return this.#keys.loading ? "waiting" : "queued";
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
   * One sync pass, now. Passes never overlap: asked for while one runs, no
   * second pass is queued and the running one's completion is answered; a
   * pass parked on a waiting request is cancelled and runs again at once.
   */
  refresh(): Promise<void> {
    if (this.#disposed) return Promise.resolve();
    this.#urgent = true;
    this.#parked?.abort();
    return this.#startPass(false);
  }

  #startPass(wait: boolean): Promise<void> {
    this.#pass ??= this.#runPass(wait).finally(() => {
      this.#pass = undefined;
      this.#follow();
    });
    return this.#pass;
  }

  async #runPass(wait: boolean): Promise<void> {
    this.#lastPassFine = false;
    try {
      for (;;) {
        const flushFailure = await this.#flushOutbox();
        // Without an answer the feed cannot be read either; with one, a failing
        // send must not keep other devices' clips and pairing requests away.
        if (flushFailure !== undefined && !wasAnswered(flushFailure)) throw flushFailure;
        const waitNow = wait && !this.#urgent && flushFailure === undefined;
        if (!waitNow) this.#urgent = false;
        // Cancelled by a pass that must run now: this one becomes it.
        if ((await this.#readFeed(waitNow)) === "cancelled") continue;
        this.#publish({
          status: flushFailure === undefined ? this.#answeredStatus() : statusFromFailure(flushFailure),
        });
        this.#lastPassFine = flushFailure === undefined;
        return;
      }
    } catch (error) {
      this.#publish({ status: statusFromFailure(error) });
    }
  }

  /** The service answered the pass: synced, unless texts wait for the key. */
  #answeredStatus(): SyncStatus {
    return this.#keys.loading && this.#outbox.length > 0 ? "waiting" : "synced";
  }

  /** Whether passes wait on the service rather than tick. */
  #waiting(): boolean {
    return this.#options.client.waitForChanges !== undefined && this.#feed.kind !== "ticking" && this.#firstPageDone;
  }

  /**
   * Once started, after a good pass the next waiting pass follows at once
   * while the window is visible; a failed one, or a run of answers without
   * news, leaves the next request to the tick, so a service that is down or
   * answers at once is not asked flat out.
   */
  #follow(): void {
    if (!this.#started || this.#disposed || !this.#lastPassFine || !this.#waiting()) return;
    if (!followsAtOnce(this.#feed)) return;
    this.#whenVisible(() => {
      if (!this.#disposed && this.#pass === undefined) void this.#startPass(true);
    });
  }

  /** Runs `run` when the Host says the main window is visible; a hidden page asks nothing, not even the Host. */
  #whenVisible(run: () => void): void {
    if (this.#page()?.hidden() === true) return;
    const isVisible = this.#options.isVisible ?? (() => Promise.resolve(true));
    isVisible().then(
      (visible) => {
        if (visible) run();
      },
      () => undefined,
    );
  }

  #holding(): boolean {
    return this.#keys.loading || this.#owner === undefined;
  }

  #call<T>(call: Promise<T>): Promise<T> {
    return withTimeLimit(call, this.#options.callLimitMs ?? kCallLimitMs, this.#clock);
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

  async #readFeed(wait: boolean): Promise<"cancelled" | undefined> {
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
    for (let first = true; ; first = false) {
      const before = this.#cursor;
      const page =
        first && wait && this.#waiting() ? await this.#waitForPage() : await this.#call(client.changes(before));
      if (page === "cancelled") return page;
      const checked = answered(page);
      if (checked.changes.length > 0) this.#stored(applyChanges(this.#store, checked.changes));
      this.#cursor = checked.rev;
      await onPairings?.(checked.pairings);
      // A cursor that stands still would ask for the same page for ever.
      if (!checked.hasMore || checked.rev <= before) return undefined;
    }
  }

  /** One change-feed request held back by the service for news; "cancelled" when `refresh` took over. */
  async #waitForPage(): Promise<ChangePage | undefined | "cancelled"> {
    const waitFor = this.#options.client.waitForChanges;
    if (!waitFor) return undefined;
    const parked = new AbortController();
    this.#parked = parked;
    const started = this.#clock.now();
    try {
      const limit = kWaitSeconds * 1000 + (this.#options.callLimitMs ?? kCallLimitMs);
      const answer = await withTimeLimit(
        waitFor.call(this.#options.client, this.#cursor, kWaitSeconds, parked.signal),
        limit,
        this.#clock,
      );
      const empty = (answer.page?.changes.length ?? 0) === 0 && this.#options.pairingUnderWay?.() !== true;
      this.#feed = afterWait(this.#feed, { waits: answer.waits, empty, elapsedMs: this.#clock.now() - started });
      return answer.page;
    } catch (error) {
      if (parked.signal.aborted) return "cancelled";
      throw error;
    } finally {
      // Ends a request the time limit gave up on.
      parked.abort();
      if (this.#parked === parked) this.#parked = undefined;
    }
  }

  /**
   * Keeps the tick armed exactly while it has work: while the page is shown,
   * and while texts wait in the outbox, which are retried hidden too. A
   * hidden window with nothing queued wakes for nothing; a copy made then is
   * sent by `push` at once, and queued only when that fails.
   */
  #armTick(): void {
    const needed = this.#started && !this.#disposed && (this.#outbox.length > 0 || this.#page()?.hidden() !== true);
    if (needed && this.#tick === undefined) {
      this.#tick = this.#clock.setInterval(() => this.#onTick(), kTickMs);
    } else if (!needed && this.#tick !== undefined) {
      this.#clock.clearInterval(this.#tick);
      this.#tick = undefined;
    }
  }

  #onPageChange(): void {
    this.#armTick();
    // Shown again: read the feed at once rather than at the next tick.
    if (this.#page()?.hidden() !== true) this.#onTick();
  }

  #onTick(): void {
    if (this.#outbox.length > 0) {
      void this.refresh();
      return;
    }
    // Waiting, a parked pass needs no tick: it only restarts one that a
    // failure or a hidden window let lapse.
    if (this.#waiting() && this.#pass !== undefined) return;
    this.#whenVisible(() => {
      if (!this.#waiting()) void this.refresh();
      else if (this.#pass === undefined) void this.#startPass(true);
    });
  }

  #page(): PageVisibility | undefined {
    return "page" in this.#options ? this.#options.page : kDocumentVisibility;
  }

  #setOutbox(outbox: Outbox): void {
    this.#outbox = outbox;
    if (this.#owner !== undefined) storeOutbox(this.#options.storage, this.#owner, outbox);
    this.#publish({ pendingCount: outbox.length });
    this.#armTick();
  }

  #stored(delta: StoreDelta): void {
    if (!isNoChange(delta)) this.#publish({}, delta);
  }

  /** `rebuild` is the store step the list must follow, or "all" when anything may have changed. */
  #publish(change: Partial<ClipStoreSnapshot>, rebuild?: StoreDelta | "all"): void {
    const current = this.getSnapshot();
    const list = rebuild ? this.#rebuild(rebuild) : undefined;
    const next = { ...current, ...list, ...change };
    const same = (Object.keys(next) as (keyof ClipStoreSnapshot)[]).every((name) => next[name] === current[name]);
    if (!same) this.set(next);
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
