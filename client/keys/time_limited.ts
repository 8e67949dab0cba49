// The engine's service calls under the same time limit as sync's: one
// request that never answers would otherwise hold the operation chain, and
// with it every key change after it, for good.
import type { Clock } from "../base";
import { kCallLimitMs, withTimeLimit } from "../service";
import type { E2eeApi } from "./types";

/** `api` with every operation failing as "Server unreachable" after `ms`. */
export function timeLimitedApi(api: E2eeApi, clock: Clock, ms: number = kCallLimitMs): E2eeApi {
  const limited: Partial<Record<keyof E2eeApi, unknown>> = {};
  for (const name of kOperations) {
    const call = api[name] as (...args: unknown[]) => Promise<unknown>;
    limited[name] = (...args: unknown[]) => withTimeLimit(call.apply(api, args), ms, clock);
  }
  return limited as E2eeApi;
}

/** A function that answers from the service, under the same limit. */
export function timeLimited<T>(call: () => Promise<T>, clock: Clock, ms: number = kCallLimitMs): () => Promise<T> {
  return () => withTimeLimit(call(), ms, clock);
}

// Every member of E2eeApi; the record below fails to compile when one is missing.
const kOperationSet: Record<keyof E2eeApi, true> = {
  registerKey: true,
  startPairing: true,
  getPairing: true,
  claimPairing: true,
  revealPairing: true,
  approvePairing: true,
  cancelPairing: true,
  teamKeys: true,
  createTeamKey: true,
  addTeamShares: true,
  plaintextClips: true,
  migrateClips: true,
};
const kOperations = Object.keys(kOperationSet) as (keyof E2eeApi)[];
