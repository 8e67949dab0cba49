// The welcome screen's typed lines: a pure stepper (position, delays, shown
// text) and a small store that drives it with injected timers.
import type { Timers } from "../sync";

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
export class TypingAnimation {
  readonly #lines: readonly string[];
  readonly #timers: Timers;
  readonly #random: () => number;
  readonly #listeners = new Set<() => void>();
  #state: TypingState;
  #step: unknown;
  #hold: unknown;

  constructor(lines: readonly string[], timers: Timers, random: () => number = Math.random) {
    this.#lines = lines;
    this.#timers = timers;
    this.#random = random;
    this.#state = typingStart(lines);
  }

  subscribe(listener: () => void): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  getSnapshot(): TypingState {
    return this.#state;
  }

  start(): void {
    this.#schedule();
  }

  skip(): void {
    this.#stop();
    this.#set(typingSkipped(this.#lines));
  }

  dispose(): void {
    this.#stop();
    this.#listeners.clear();
  }

  #schedule(): void {
    if (this.#state.done) return;
    const delay = nextDelay(this.#lines, this.#state, this.#random());
    this.#step = this.#timers.setTimeout(() => {
      this.#step = undefined;
      const next = typingStep(this.#lines, this.#state);
      if (next.typing) this.#holdTyping();
      this.#set(next);
      this.#schedule();
    }, delay);
  }

  #holdTyping(): void {
    if (this.#hold !== undefined) this.#timers.clearTimeout(this.#hold);
    this.#hold = this.#timers.setTimeout(() => {
      this.#hold = undefined;
      this.#set({ ...this.#state, typing: false });
    }, kTypingHoldMs);
  }

  #stop(): void {
    if (this.#step !== undefined) this.#timers.clearTimeout(this.#step);
    if (this.#hold !== undefined) this.#timers.clearTimeout(this.#hold);
    this.#step = this.#hold = undefined;
  }

  #set(state: TypingState): void {
    if (state === this.#state) return;
    this.#state = state;
    for (const listener of [...this.#listeners]) listener();
  }
}
