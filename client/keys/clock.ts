// Timers passed in, so the pairing polls and the team timer can be driven by
// a test without waiting.

export interface Clock {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export const realClock: Clock = {
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof globalThis.setTimeout>),
};

/** One pending one-shot timer; arming it again replaces what was pending. */
export class Timer {
  readonly #clock: Clock;
  #handle: unknown = undefined;
  #pending = false;
  #run: (() => void) | undefined;

  constructor(clock: Clock) {
    this.#clock = clock;
  }

  get pending(): boolean {
    return this.#pending;
  }

  arm(ms: number, run: () => void): void {
    this.stop();
    this.#pending = true;
    this.#run = run;
    this.#handle = this.#clock.setTimeout(() => {
      this.#pending = false;
      run();
    }, ms);
  }

  stop(): void {
    if (this.#pending) this.#clock.clearTimeout(this.#handle);
    this.#pending = false;
  }

  /** Runs what is pending now instead of at its time; nothing when nothing is. */
  hurry(): void {
    if (!this.#pending) return;
    this.stop();
    this.#run?.();
  }
}
