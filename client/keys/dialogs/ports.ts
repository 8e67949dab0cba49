// The KeyEngine as the dialogs see it: a snapshot and the operations the
// user can start from a banner or a dialog.
import type { KeySet } from "../../crypto";
import type { DeviceType } from "../../service";

export interface OutgoingPairing {
  readonly id: string;
  readonly code?: string | null | undefined;
  readonly confirmed: boolean;
  readonly denied: boolean;
}

export type IncomingStage = "prompt" | "waiting" | "code" | "sending";

export interface IncomingPairing {
  readonly id: string;
  readonly label: string;
  readonly deviceType: DeviceType;
  readonly stage: IncomingStage;
  readonly code?: string | null | undefined;
}

export interface KeySnapshot {
  readonly phase: "loading" | "locked" | "ready";
  readonly ring: KeySet;
  readonly outgoing?: OutgoingPairing | null | undefined;
  readonly incoming?: IncomingPairing | null | undefined;
  readonly legacy: boolean;
  readonly keyChanged: boolean;
  readonly migrating: boolean;
  readonly error?: string | null | undefined;
}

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
