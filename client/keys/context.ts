// What the pairing state machines see of the engine that owns them.
import type { DataKey } from "../crypto";
import type { Chain } from "./chain";
import type { Clock } from "./clock";
import type { E2eeApi, KeySnapshot } from "./types";

export interface EngineContext {
  readonly api: E2eeApi;
  readonly userId: string;
  readonly clock: Clock;
  readonly chain: Chain;
  isDisposed(): boolean;
  snapshot(): KeySnapshot;
  /** Publishes a change of the snapshot; nothing after dispose. */
  set(change: Partial<KeySnapshot>): void;
  /** The account key while ready. */
  account(): DataKey | null;
  /** The key id of the last ServerKeyState. */
  serverKeyId(): string | null;
  /** Makes `key` this device's account key. Call it on the chain. */
  adopt(key: DataKey): Promise<void>;
}

/** All polls of both sides run every 1,500 ms, re-armed after a step. */
export const kPollMs = 1_500;

export async function ignoreFailure(call: Promise<unknown>): Promise<void> {
  try {
    await call;
  } catch {
    // Cancelling is a courtesy to the service; nothing depends on it.
  }
}

export function isNotFound(error: unknown): boolean {
  return typeof error === "object" && error !== null && (error as { status?: unknown }).status === 404;
}
