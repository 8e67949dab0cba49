// The members of the key engine that the signed-in wiring calls, so the
// engine is taken through a factory and any engine with these members fits.
// The dialogs' operations are among them: the binding hands them on.
import type { KeyEnginePort as DialogKeysPort, KeySnapshot } from "../../keys/dialogs/ports";
import type { MemberRoster } from "../../keys";
import type { PairingSummary, ServerKeyState, ServiceClient } from "../../service";
import type { ReadableStore } from "../../base";

export type { KeySnapshot };
export type KeyPhase = KeySnapshot["phase"];

export interface KeyEnginePort extends Omit<DialogKeysPort, "denyIncoming" | "recoveryWords"> {
  denyIncoming(): unknown;
  /** Null while this device has no key. */
  recoveryWords(): string | null;
  update(state: ServerKeyState): unknown;
  syncTeams(): unknown;
  onPairings(list: readonly PairingSummary[]): unknown;
  dispose(): void;
  /** Team members' identities as this device pinned them. */
  readonly members?: ReadableStore<MemberRoster>;
  confirmMember?(userId: string): Promise<void>;
}

export interface KeyEngineOptions {
  /** The signed-in session's service client (its `e2ee` calls, file uploads). */
  readonly client: ServiceClient;
  readonly userId: string;
  /** Fetches AccountInfo again and answers its `e2ee` member. */
  readonly refreshMe: () => Promise<ServerKeyState>;
}

export type KeyEngineFactory = (options: KeyEngineOptions) => KeyEnginePort;
