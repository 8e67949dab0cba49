// The engine's observable state and the options it is built from.
import type { Clock } from "../base";
import type { DataKey, KeySet } from "../crypto";
import type { ClipAnswer, ClipRecord, DeviceType, E2eeClient, ServerKeyState } from "../service";
import type { PinStore } from "./member_pins";

export type { ServerKeyState };

/** This device's own pairing request. */
export interface OutgoingPairing {
  readonly id: string;
  /** "123 456", or null until a device has claimed the request. */
  readonly code: string | null;
  readonly confirmed: boolean;
  readonly denied: boolean;
}

export type IncomingStage = "prompt" | "waiting" | "code" | "sending";

/** Another device's request being answered here. */
export interface IncomingPairing {
  readonly id: string;
  readonly label: string;
  readonly deviceType: DeviceType;
  readonly stage: IncomingStage;
  readonly code: string | null;
}

/** What every phase shows. */
interface KeyFacts {
  readonly ring: KeySet;
  /** The message of the last failed background operation. */
  readonly error: string | null;
  /** The credential store's error text while this device's key record cannot be read or written. */
  readonly storeError: string | null;
}

/** Nothing settled yet: no pairing either way, no flag raised. */
export interface LoadingKeys extends KeyFacts {
  readonly phase: "loading";
  readonly outgoing: null;
  readonly incoming: null;
  readonly legacy: false;
  readonly keyChanged: false;
  readonly migrating: false;
}

/** This device lacks the account key and asks another device for it. */
export interface PairingKeys extends KeyFacts {
  readonly phase: "locked";
  readonly outgoing: OutgoingPairing | null;
  readonly incoming: null;
  readonly legacy: false;
  /** This device had a key, and the account's key is now another one. */
  readonly keyChanged: boolean;
  readonly migrating: false;
}

/** The account's key is still only in the old passphrase record: only the passphrase opens it. */
export interface LegacyKeys extends KeyFacts {
  readonly phase: "locked";
  readonly outgoing: null;
  readonly incoming: null;
  readonly legacy: true;
  readonly keyChanged: false;
  readonly migrating: false;
}

/** This device holds the account key and may answer other devices' requests. */
export interface ReadyKeys extends KeyFacts {
  readonly phase: "ready";
  readonly outgoing: null;
  readonly incoming: IncomingPairing | null;
  readonly legacy: false;
  readonly keyChanged: false;
  /** Clips saved before encryption are being encrypted. */
  readonly migrating: boolean;
}

/**
 * The engine's state, one shape per phase: a pairing request or a flag that
 * cannot happen in a phase is fixed there to its only value, so such a
 * snapshot cannot be written. Every shape has every member, so a reader may
 * look at `outgoing` or `incoming` without narrowing first.
 */
export type KeySnapshot = LoadingKeys | PairingKeys | LegacyKeys | ReadyKeys;

export type KeyPhase = KeySnapshot["phase"];

/** The members every phase may change. */
export type KeyFactsChange = Partial<KeyFacts>;

/** Where this device's key record lives: the credential store, in the product. */
export interface KeyStore {
  /** The stored text, or undefined when there is none; rejects when it could not be read. */
  load(): Promise<string | undefined>;
  save(text: string): Promise<void>;
}

/** The service's encryption operations the engine calls. */
export type E2eeApi = Pick<
  E2eeClient,
  | "registerKey"
  | "startPairing"
  | "getPairing"
  | "claimPairing"
  | "revealPairing"
  | "approvePairing"
  | "cancelPairing"
  | "teamKeys"
  | "createTeamKey"
  | "addTeamShares"
  | "plaintextClips"
  | "migrateClips"
>;

/**
 * Re-encrypts one old unencrypted file clip under the given key. Resolves with
 * the upload's answer when it made the new clip, or undefined when it left the
 * clip alone.
 */
export type MigrateFile = (clip: ClipRecord, dataKey: DataKey) => Promise<ClipAnswer | undefined>;

export interface KeyEngineOptions {
  readonly api: E2eeApi;
  readonly store: KeyStore;
  /** Where team members' identities are pinned: on this device, never the service. */
  readonly pins: PinStore;
  /** The signed-in user's id. */
  readonly userId: string;
  /** Fetches the account again and resolves with its `e2ee` member. */
  readonly refreshMe: () => Promise<ServerKeyState>;
  readonly migrateFile?: MigrateFile;
  /** The time source; the system's when left out. */
  readonly clock?: Clock;
}
