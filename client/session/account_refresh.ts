// AccountInfo kept current while the main screen is up: at start, every
// three minutes and at every focus gain of the main window.
import { type Clock, Store } from "../base";
import { ApiError, type AccountInfo } from "../service";

export const kAccountRefreshMs = 180_000;

export interface AccountRefreshOptions {
  readonly client: { me(): Promise<AccountInfo | undefined> };
  /** The service reported the account suspended (`banned`), with its message. */
  readonly onBanned: (message: string) => void;
  readonly clock: Clock;
  /** Calls `run` at every focus gain; answers the unsubscribe. */
  readonly onFocus?: (run: () => void) => () => void;
}

/** The latest AccountInfo as its snapshot; none until the first answer. */
export class AccountRefresh extends Store<AccountInfo | undefined> {
  readonly #options: AccountRefreshOptions;
  #sent = 0;
  #applied = 0;
  #timer: unknown;
  #stopFocus: (() => void) | undefined;
  #stopped = false;

  constructor(options: AccountRefreshOptions) {
    super(undefined);
    this.#options = options;
  }

  get me(): AccountInfo | undefined {
    return this.getSnapshot();
  }

  start(): void {
    if (this.#timer !== undefined || this.#stopped) return;
    this.#timer = this.#options.clock.setInterval(() => void this.refresh(), kAccountRefreshMs);
    this.#stopFocus = this.#options.onFocus?.(() => void this.refresh());
    void this.refresh();
  }

  /** Stops the timer and the focus listener; answers still in flight are dropped. */
  dispose(): void {
    this.#stopped = true;
    if (this.#timer !== undefined) this.#options.clock.clearInterval(this.#timer);
    this.#stopFocus?.();
    this.unsubscribeAll();
  }

  /**
   * Fetches AccountInfo now. Requests are numbered and an answer is applied
   * only when it is newer than the last applied one: an answer sent before
   * this device registered its key must not overwrite a later one.
   */
  async refresh(): Promise<void> {
    const number = ++this.#sent;
    try {
      const me = await this.#options.client.me();
      if (this.#stopped || number <= this.#applied || me === undefined) return;
      this.#applied = number;
      this.set(me);
    } catch (error) {
      if (this.#stopped) return;
      if (error instanceof ApiError && error.code === "banned") this.#options.onBanned(error.message);
    }
  }
}
