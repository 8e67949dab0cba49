// The one fake Clock of the Client's tests: time moves only when the test says so.
import type { Clock } from "./clock";

interface Due {
  readonly at: number;
  readonly run: () => void;
  readonly every: number | null;
}

export class FakeClock implements Clock {
  #now = 0;
  #next = 1;
  readonly #timers = new Map<number, Due>();

  /** `start`: the clock's first reading, for tests whose texts show the time of day. */
  constructor(start = 0) {
    this.#now = start;
  }

  now = (): number => this.#now;
  setTimeout = (run: () => void, ms: number): unknown => this.#add(run, ms, null);
  setInterval = (run: () => void, ms: number): unknown => this.#add(run, ms, ms);
  clearTimeout = (handle: unknown): void => void this.#timers.delete(handle as number);
  clearInterval = (handle: unknown): void => void this.#timers.delete(handle as number);

  /** Timers armed and neither fired nor cleared: what would wake the program now. */
  get armedCount(): number {
    return this.#timers.size;
  }

  /**
   * Moves time on by `ms`, firing due timers in order and letting the
   * promise callbacks they start settle after each: what a timer starts may
   * arm the next one before time passes it.
   */
  async advance(ms: number): Promise<void> {
    const end = this.#now + ms;
    await settle();
    while (this.#fireNext(end)) await settle();
    this.#now = end;
  }

  /** `advance` without waiting for promises: for timers that start none (a screen's, inside `act`). */
  advanceSync(ms: number): void {
    const end = this.#now + ms;
    while (this.#fireNext(end));
    this.#now = end;
  }

  /** Fires the earliest timer due by `end`; false when none is. */
  #fireNext(end: number): boolean {
    let first: [number, Due] | undefined;
    for (const entry of this.#timers) if (entry[1].at <= end && (!first || entry[1].at < first[1].at)) first = entry;
    if (!first) return false;
    const [id, due] = first;
    this.#now = due.at;
    if (due.every === null) this.#timers.delete(id);
    else this.#timers.set(id, { ...due, at: due.at + due.every });
    due.run();
    return true;
  }

  #add(run: () => void, ms: number, every: number | null): number {
    const id = this.#next++;
    this.#timers.set(id, { at: this.#now + ms, run, every });
    return id;
  }
}

/**
 * Settles `work`, firing `clock`'s timers as they come due: for work whose
 * pauses are armed after real I/O (a real service, WebCrypto), which
 * `advance` alone cannot wait for. Time moves only while a timer is armed,
 * so use it where every timer is a pause, never a time limit.
 */
export async function runToEnd<T>(clock: FakeClock, work: Promise<T>): Promise<T> {
  let done = false;
  work.then(
    () => (done = true),
    () => (done = true),
  );
  while (!done) {
    if (clock.armedCount > 0) await clock.advance(100);
    else await new Promise((resolve) => setTimeout(resolve, 1));
  }
  return work;
}

/** Lets every queued promise callback run, however deep the chain. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 5; i++) await new Promise<void>((done) => setImmediate(done));
}
