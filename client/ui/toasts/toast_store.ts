// The one-line notices of user actions: 4 s, or 9 s with an action button.
// One toast at a time; a new one replaces the old.
import { kRealTimers, type Timers } from "../../sync";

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

export class ToastStore {
  readonly #timers: Timers;
  readonly #listeners = new Set<() => void>();
  #toast: Toast | undefined;
  #timer: unknown;
  #serial = 0;

  constructor(timers: Timers = kRealTimers) {
    this.#timers = timers;
  }

  subscribe(listener: () => void): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  getSnapshot(): Toast | undefined {
    return this.#toast;
  }

  show(text: string, action?: ToastAction): void {
    if (this.#timer !== undefined) this.#timers.clearTimeout(this.#timer);
    const id = ++this.#serial;
    this.#set(action ? { id, text, action } : { id, text });
    this.#timer = this.#timers.setTimeout(() => this.dismiss(id), action ? kToastWithActionMs : kToastMs);
  }

  /** Removes the toast `id` (the current one by default) if it is still shown. */
  dismiss(id = this.#toast?.id): void {
    if (this.#toast === undefined || this.#toast.id !== id) return;
    this.#timer = undefined;
    this.#set(undefined);
  }

  #set(toast: Toast | undefined): void {
    this.#toast = toast;
    for (const listener of [...this.#listeners]) listener();
  }
}

/** The Client's toasts; screens call `toasts.show(...)`. */
export const toasts = new ToastStore();
