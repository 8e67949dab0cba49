// One pending one-shot timer on a Clock, for the polls and periodic jobs that
// re-arm themselves after each run.
import type { Clock } from "./clock";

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

  /** Runs `run` after `ms`; arming it again replaces what was pending. */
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
