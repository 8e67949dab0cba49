// The poll both sides of a pairing run: the approver over its claim, the
// requester over its own request. Each reads the request every kPollMs, or
// at once when the waiting feed says something of the account changed, and
// drops a step whose subject stopped being the one shown meanwhile.
import { Timer } from "../base";
import type { PairingView } from "../service";
import { type EngineContext, isNotFound, kPollMs } from "./context";

export interface PollSide<S> {
  /** The id of the request this side shows now, if any. */
  shownId(): string | undefined;
  /** A fresh view of the subject's request, read while it was still current. */
  onView(subject: S, view: PairingView | undefined): void | Promise<void>;
  /** The service no longer knows the subject's request. */
  onGone(subject: S): void;
}

export class PairingPoll<S extends { readonly id: string }> {
  readonly #ctx: EngineContext;
  readonly #side: PollSide<S>;
  readonly #timer: Timer;
  #current: S | null = null;

  constructor(ctx: EngineContext, side: PollSide<S>) {
    this.#ctx = ctx;
    this.#side = side;
    this.#timer = new Timer(ctx.clock);
  }

  /** The subject being polled, if any. */
  get current(): S | null {
    return this.#current;
  }

  /** Makes `subject` the one polled; its first look follows after kPollMs. */
  follow(subject: S): void {
    this.#current = subject;
    this.arm(subject);
  }

  /** True while `subject` is polled, shown and the engine alive: its steps may still act. */
  isCurrent(subject: S): boolean {
    return !this.#ctx.isDisposed() && this.#current === subject && this.#side.shownId() === subject.id;
  }

  /** The next look at `subject` after kPollMs. */
  arm(subject: S): void {
    this.#timer.arm(kPollMs, () => void this.#step(subject));
  }

  /** Something of the account changed (the feed answered): look now. */
  nudge(): void {
    this.#timer.hurry();
  }

  /** Stops polling and forgets the subject. */
  stop(): void {
    this.#timer.stop();
    this.#current = null;
  }

  async #step(subject: S): Promise<void> {
    if (!this.isCurrent(subject)) return;
    let view: PairingView | undefined;
    try {
      view = await this.#ctx.api.getPairing(subject.id);
    } catch (error) {
      if (!this.isCurrent(subject)) return;
      if (isNotFound(error)) this.#side.onGone(subject);
      else this.arm(subject);
      return;
    }
    if (this.isCurrent(subject)) await this.#side.onView(subject, view);
  }
}
