// One limit for every service call that must not hold its caller forever:
// fetch itself never gives up on a service that accepts and then stays silent.
import type { Clock } from "../base";
import { unreachableError } from "./api_error";

/** How long a service call may take before it counts as unanswered. */
export const kCallLimitMs = 20_000;

/**
 * The call's result, or "Server unreachable" (status 0) when no answer came
 * within `ms`: a request that never answers must not hold the sync pass or
 * the key operations queued behind it.
 */
export function withTimeLimit<T>(call: Promise<T>, ms: number, clock: Clock): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const handle = clock.setTimeout(() => reject(unreachableError()), ms);
    call.then(
      (value) => {
        clock.clearTimeout(handle);
        resolve(value);
      },
      (error: unknown) => {
        clock.clearTimeout(handle);
        reject(error);
      },
    );
  });
}
