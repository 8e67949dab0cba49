// The KeyEngine as the dialogs see it: a snapshot and the operations the
// user can start from a banner or a dialog.

export type { IncomingPairing, IncomingStage, KeySnapshot, OutgoingPairing } from "../types";
import type { KeySnapshot } from "../types";

export interface KeyEnginePort {
  subscribe(listener: () => void): () => void;
  getSnapshot(): KeySnapshot;
  confirmCode(): unknown;
  retryPairing(): unknown;
  claimIncoming(): Promise<unknown>;
  approveIncoming(): Promise<unknown>;
  denyIncoming(): Promise<unknown>;
  dismissIncoming(): unknown;
  recoveryWords(): string | Promise<string>;
  recover(words: string): Promise<unknown>;
  unlockWithPassphrase(passphrase: string): Promise<unknown>;
  reset(): Promise<unknown>;
}
