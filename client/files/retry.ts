import { type Clock, sleep } from "../base";
import { ApiError } from "../service";
import { kFiles } from "./limits";

/**
 * Runs `operation` until it succeeds. A refusal (an ApiError with a 4xx
 * status) is final at once; anything else is tried again after 600 × n ms
 * on `clock`, until `attempts` have been made, and then the last error is raised.
 */
export async function withRetry<T>(operation: () => Promise<T>, attempts: number, clock: Clock): Promise<T> {
  for (let n = 1; ; n++) {
    try {
      return await operation();
    } catch (error) {
      const refused = error instanceof ApiError && error.status >= 400 && error.status <= 499;
      if (n >= attempts || refused) throw error;
      await sleep(clock, kFiles.retryPauseMs * n);
    }
  }
}
