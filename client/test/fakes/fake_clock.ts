import type { Clock } from "../../ui/shared/clock";
// A clock for tests: time moves only when the test says so.

interface Timer {
  readonly at: number;
  readonly run: () => void;
  readonly every: number | null;
}

export class FakeClock implements Clock {
  private time = 0;
  private next = 1;
  private readonly timers = new Map<number, Timer>();

  now = (): number => this.time;
  setTimeout = (run: () => void, ms: number): unknown => this.add(run, ms, null);
  setInterval = (run: () => void, ms: number): unknown => this.add(run, ms, ms);
  clearTimeout = (handle: unknown): void => void this.timers.delete(handle as number);
  clearInterval = (handle: unknown): void => void this.timers.delete(handle as number);

  /** Moves time forward, running every timer that falls due, in order. */
  advance(ms: number): void {
    const end = this.time + ms;
    for (;;) {
      const due = [...this.timers.entries()].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
      if (!due) break;
      const [id, timer] = due;
      this.time = timer.at;
      if (timer.every === null) this.timers.delete(id);
      else this.timers.set(id, { ...timer, at: timer.at + timer.every });
      timer.run();
    }
    this.time = end;
  }

  get pending(): number {
    return this.timers.size;
  }

  private add(run: () => void, ms: number, every: number | null): number {
    const id = this.next++;
    this.timers.set(id, { at: this.time + ms, run, every });
    return id;
  }
}
