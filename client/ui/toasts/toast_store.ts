// The one-line notices of user actions: 4 s, or 9 s with an action button.
// One toast at a time; a new one replaces the old.
import { type Clock, Store, systemClock } from "../../base";

export interface ToastAction {
  readonly label: string;
  readonly run: () => void;
}

export interface Toast {
  readonly id: number;
  readonly text: string;
  readonly action?: ToastAction;
}

export const kToastMs = 4_000;
export const kToastWithActionMs = 9_000;

export class ToastStore extends Store<Toast | undefined> {
  readonly #clock: Clock;
  #timer: unknown;
  #serial = 0;

  constructor(clock: Clock = systemClock) {
    super(undefined);
    this.#clock = clock;
  }

  show(text: string, action?: ToastAction): void {
    if (this.#timer !== undefined) this.#clock.clearTimeout(this.#timer);
    const id = ++this.#serial;
    this.set(action ? { id, text, action } : { id, text });
    this.#timer = this.#clock.setTimeout(() => this.dismiss(id), action ? kToastWithActionMs : kToastMs);
  }

  /** Removes the toast `id` (the current one by default) if it is still shown. */
  dismiss(id = this.getSnapshot()?.id): void {
    const shown = this.getSnapshot();
    if (shown === undefined || shown.id !== id) return;
    this.#timer = undefined;
    this.set(undefined);
  }
}

/** The Client's toasts; screens call `toasts.show(...)`. */
export const toasts = new ToastStore();
