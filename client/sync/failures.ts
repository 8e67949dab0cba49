// How sync failures are judged: which may succeed later, which must wait for
// the user, and what status a failure leaves behind.
import { ApiError } from "../service";
export { withTimeLimit } from "../service/time_limit";

/**
 * `waiting`: the service answers, but queued texts wait for this computer's
 * account key (still being read, or to be had by pairing).
 */
export type SyncStatus = "connecting" | "synced" | "unauthorized" | "offline" | "error" | "waiting";

const kAccountKeyMissing = "Approve this computer from another device to send clips.";
const kTeamKeyMissing = "This team's encryption key hasn't reached this computer yet. Try again in a moment.";

/** No DataKey on this device for a send target. */
export class MissingKeyError extends Error {
  override readonly name = "MissingKeyError";

  constructor(forTeam: boolean) {
    super(forTeam ? kTeamKeyMissing : kAccountKeyMissing);
  }
}

/** No answer, a failing service, or a key the service no longer accepts: try again later. */
export function isRetryable(error: unknown): boolean {
  return error instanceof ApiError && (error.status === 0 || error.status >= 500 || error.code === "e2ee_key");
}

/**
 * Failures that cannot succeed now but will once the user acts or time passes
 * (a new log-in, pairing, the rate limit lifting). Queued texts wait through
 * them instead of being thrown away.
 */
export function isHeld(error: unknown): boolean {
  return (
    error instanceof MissingKeyError || (error instanceof ApiError && (error.status === 401 || error.status === 429))
  );
}

export function statusFromFailure(error: unknown): SyncStatus {
  if (error instanceof MissingKeyError) return "waiting";
  if (error instanceof ApiError && error.status === 401) return "unauthorized";
  if (error instanceof ApiError && error.status === 0) return "offline";
  return "error";
}

/** True when the failure came with an answer of the service. */
export function wasAnswered(error: unknown): boolean {
  return !(error instanceof ApiError && error.status === 0);
}
