// Whether the change feed is read by waiting requests or by the two-second
// tick. A service that holds a request until something changes lets a copy on
// another device arrive at once; one that does not (an older service) answers
// at once, and asking it again at once would poll it flat out.

/** How long a waiting request asks the service to hold an answer without news. */
export const kWaitSeconds = 25;

/** Waiting answers without news in a row, each well before the wait ran out, that end waiting. */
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
 * well before the wait ran out is normal once in a while (a pairing step of
 * the account wakes it), but a run of them means the service answers at once.
 */
export function afterWait(mode: FeedMode, answer: WaitAnswer): FeedMode {
  if (mode.kind === "ticking" || !answer.waits) return { kind: "ticking" };
  const early = answer.empty && answer.elapsedMs < (kWaitSeconds * 1000) / 2;
  const earlyEmpties = early && mode.kind === "waiting" ? mode.earlyEmpties + 1 : early ? 1 : 0;
  return earlyEmpties >= kEarlyEmptyLimit ? { kind: "ticking" } : { kind: "waiting", earlyEmpties };
}
