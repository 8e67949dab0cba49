// Sealed boxes cost 10 to 30 ms each in the product's web view, and a team
// synchronisation may open or seal a hundred of them on the window's only
// thread. Long runs of them give way to other work between boxes.
import { type Clock, sleep } from "../base";

const kSliceMs = 12;

export class GiveWay {
  readonly #clock: Clock;
  #since: number;

  constructor(clock: Clock) {
    this.#clock = clock;
    this.#since = clock.now();
  }

  /** Yields to the event loop when the current slice has run long enough. */
  async now(): Promise<void> {
    if (this.#clock.now() - this.#since < kSliceMs) return;
    await sleep(this.#clock, 0);
    this.#since = this.#clock.now();
  }
}
