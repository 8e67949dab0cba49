// The members of the key engine that the signed-in wiring calls, so the
// engine is taken through a factory and any engine with these members fits.
import type { KeySet } from "../../crypto";
import type { E2eeClient, PairingSummary, ServerKeyState } from "../../service";

export type KeyPhase = "loading" | "locked" | "ready";

/** The part of the engine's snapshot read here. */
export interface KeySnapshotView {
  readonly phase: KeyPhase;
  readonly ring: KeySet;
}

export interface KeyEnginePort {
  subscribe(listener: () => void): () => void;
  getSnapshot(): KeySnapshotView;
  update(state: ServerKeyState): unknown;
  syncTeams(): unknown;
  onPairings(list: readonly PairingSummary[]): unknown;
  dispose(): void;
}

/** This device's key record in the credential store (account "e2ee"). */
export interface KeyStorePort {
  load(): Promise<string | undefined>;
  save(text: string): Promise<void>;
}

export interface KeyEngineOptions {
  readonly api: E2eeClient;
  readonly store: KeyStorePort;
  readonly userId: string;
  /** Fetches AccountInfo again and answers its `e2ee` member. */
  readonly refreshMe: () => Promise<ServerKeyState>;
}

export type KeyEngineFactory = (options: KeyEngineOptions) => KeyEnginePort;
