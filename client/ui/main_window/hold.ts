import type { Clock } from "../shared/clock";
// Hold Enter to copy and hide: a short press only copies; after 250 ms the
// row shows the growing bar, and at 2,000 ms the window hides. Any other key,
// releasing Enter, losing focus or leaving the screen ends the hold.

export const kHoldShowMs = 250;
export const kHoldHideMs = 2_000;

export interface HoldCallbacks {
  /** The clip whose bar is shown, or null when none is. */
  setHolding(clipId: string | null): void;
  hide(): void;
}

export class HoldTimer {
  private timers: unknown[] = [];
  private active = false;

  constructor(
    private readonly clock: Clock,
    private readonly callbacks: HoldCallbacks,
  ) {}

  start(clipId: string): void {
    this.end();
    this.active = true;
    this.timers = [
      this.clock.setTimeout(() => this.callbacks.setHolding(clipId), kHoldShowMs),
      this.clock.setTimeout(() => {
        this.end();
        this.callbacks.hide();
      }, kHoldHideMs),
    ];
  }

  end(): void {
    for (const timer of this.timers) this.clock.clearTimeout(timer);
    this.timers = [];
    if (this.active) {
      this.active = false;
      this.callbacks.setHolding(null);
    }
  }
}
