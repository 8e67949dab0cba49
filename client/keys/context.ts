// What the pairing state machines see of the engine that owns them.
import type { Clock } from "../base";
import type { DataKey } from "../crypto";
import type { Chain } from "./chain";
import type { E2eeApi, IncomingPairing, KeySnapshot, OutgoingPairing } from "./types";

export interface EngineContext {
  readonly api: E2eeApi;
  readonly userId: string;
  readonly clock: Clock;
  readonly chain: Chain;
  isDisposed(): boolean;
  snapshot(): KeySnapshot;
  /** Publishes the message of a failed background operation, or none; nothing after dispose. */
  setError(message: string | null): void;
  /** Publishes this device's own request; nothing unless the device is locked waiting for a key. */
  setOutgoing(outgoing: OutgoingPairing | null): void;
  /** Publishes the request answered here; nothing unless the device is ready. */
  setIncoming(incoming: IncomingPairing | null): void;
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
