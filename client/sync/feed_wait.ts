// Whether the change feed is read by waiting requests or by the two-second
// tick. A service that holds a request until something changes lets a copy on
// another device arrive at once; one that does not (an older service) answers
// at once, and asking it again at once would poll it flat out.

/** How long a waiting request asks the service to hold an answer without news. */
export const kWaitSeconds = 25;

/**
 * Waiting answers without news in a row, each well before the wait ran out,
 * after which the next waiting request waits for the tick instead of
 * following at once.
 */
export const kEarlyEmptyLimit = 3;

export type FeedMode =
  /** Not known yet: the next pass asks with `wait` and learns from the answer. */
  | { readonly kind: "probing" }
  | { readonly kind: "waiting"; readonly earlyEmpties: number }
  /** The service does not wait: the tick for the rest of the session. */
  | { readonly kind: "ticking" };

export interface WaitAnswer {
  /** The service said it waits. */
  readonly waits: boolean;
  /** The page held no changes. */
  readonly empty: boolean;
  readonly elapsedMs: number;
}

/**
 * The mode after a waiting request was answered. An answer without news
 * well before the wait ran out is normal (each step of a pairing on the
 * account wakes every waiting device, several in a few seconds), so a run of
 * them only slows the next requests to the tick's pace until a request brings
 * news or runs its course: a service that answers at once is then asked no
 * more often than the tick asks, and one that waits is never given up on.
 */
export function afterWait(mode: FeedMode, answer: WaitAnswer): FeedMode {
  if (mode.kind === "ticking" || !answer.waits) return { kind: "ticking" };
  const early = answer.empty && answer.elapsedMs < (kWaitSeconds * 1000) / 2;
  const earlyEmpties = early && mode.kind === "waiting" ? mode.earlyEmpties + 1 : early ? 1 : 0;
  return { kind: "waiting", earlyEmpties };
}

/** Whether the next waiting request may follow an answer at once, rather than at the next tick. */
export function followsAtOnce(mode: FeedMode): boolean {
  return mode.kind === "waiting" ? mode.earlyEmpties < kEarlyEmptyLimit : mode.kind === "probing";
}
