// The welcome screen's typed lines: a pure stepper (position, delays, shown
// text) and a small store that drives it with an injected clock.
import { type Clock, Store } from "../base";

export interface TypingTimes {
  readonly startDelay: number;
  readonly linePause: number;
}

export const kTypingTimes: TypingTimes = { startDelay: 450, linePause: 420 };
/** The typing flag drops this long after the last character appeared. */
export const kTypingHoldMs = 400;

export interface TypingState {
  readonly line: number;
  readonly count: number;
  readonly typing: boolean;
  readonly done: boolean;
}

export function typingStart(lines: readonly string[]): TypingState {
  return { line: 0, count: 0, typing: false, done: isDone(lines, 0, 0) };
}

function isDone(lines: readonly string[], line: number, count: number): boolean {
  return line >= lines.length - 1 && count >= (lines[line]?.length ?? 0);
}

/** The wait before the next step; `r` is uniform in [0, 1). */
export function nextDelay(lines: readonly string[], state: TypingState, r: number, times = kTypingTimes): number {
  if (state.line === 0 && state.count === 0) return times.startDelay;
  const text = lines[state.line] ?? "";
  if (state.count >= text.length) return times.linePause;
  return 40 + r * 60 + (state.count > 0 && text[state.count - 1] === " " ? 50 : 0);
}

/** One step: the next character, or the start of the next line. */
export function typingStep(lines: readonly string[], state: TypingState): TypingState {
  if (state.done) return state;
  const length = lines[state.line]?.length ?? 0;
  const next =
    state.count >= length
      ? { line: state.line + 1, count: 0, typing: false }
      : { line: state.line, count: state.count + 1, typing: true };
  return { ...next, done: isDone(lines, next.line, next.count) };
}

export function typingSkipped(lines: readonly string[]): TypingState {
  const line = Math.max(0, lines.length - 1);
  return { line, count: lines[line]?.length ?? 0, typing: false, done: true };
}

/** Lines before the current one in full, the current one's first `count` characters, nothing after. */
export function shownLines(lines: readonly string[], state: TypingState): string[] {
  return lines.map((text, index) =>
    index < state.line ? text : index === state.line ? text.slice(0, state.count) : "",
  );
}

/** Runs the stepper in time. */
export class TypingAnimation extends Store<TypingState> {
  readonly #lines: readonly string[];
  readonly #clock: Clock;
  readonly #random: () => number;
  #step: unknown;
  #hold: unknown;

  constructor(lines: readonly string[], clock: Clock, random: () => number = Math.random) {
    super(typingStart(lines));
    this.#lines = lines;
    this.#clock = clock;
    this.#random = random;
  }

  start(): void {
    this.#schedule();
  }

  skip(): void {
    this.#stop();
    this.set(typingSkipped(this.#lines));
  }

  dispose(): void {
    this.#stop();
    this.unsubscribeAll();
  }

  #schedule(): void {
    if (this.getSnapshot().done) return;
    const delay = nextDelay(this.#lines, this.getSnapshot(), this.#random());
    this.#step = this.#clock.setTimeout(() => {
      this.#step = undefined;
      const next = typingStep(this.#lines, this.getSnapshot());
      if (next.typing) this.#holdTyping();
      this.set(next);
      this.#schedule();
    }, delay);
  }

  #holdTyping(): void {
    if (this.#hold !== undefined) this.#clock.clearTimeout(this.#hold);
    this.#hold = this.#clock.setTimeout(() => {
      this.#hold = undefined;
      this.set({ ...this.getSnapshot(), typing: false });
    }, kTypingHoldMs);
  }

  #stop(): void {
    if (this.#step !== undefined) this.#clock.clearTimeout(this.#step);
    if (this.#hold !== undefined) this.#clock.clearTimeout(this.#hold);
    this.#step = this.#hold = undefined;
  }
}
