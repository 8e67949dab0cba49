// The key engine's moves between phases as pure steps: each answers the
// snapshot of the phase it moves to, carrying over only what that phase can
// hold, and a change a phase cannot hold leaves the snapshot as it was.
import type { IncomingPairing, KeySnapshot, LegacyKeys, OutgoingPairing, PairingKeys, ReadyKeys } from "./types";

/** Ready with the account key: no request of its own, the one being answered kept, no error left. */
export function readyKeys(now: KeySnapshot, migrating: boolean): ReadyKeys {
  const incoming = now.phase === "ready" ? now.incoming : null;
  return { ...now, phase: "ready", outgoing: null, incoming, legacy: false, keyChanged: false, migrating, error: null };
}

/** Locked, asking another device for the key: its own request kept, nothing answered here. */
export function pairingKeys(now: KeySnapshot, keyChanged: boolean): PairingKeys {
  const outgoing = now.phase === "locked" ? now.outgoing : null;
  return { ...now, phase: "locked", outgoing, incoming: null, legacy: false, keyChanged, migrating: false };
}

/** Locked until the old passphrase opens the key: no pairing either way. */
export function legacyKeys(now: KeySnapshot): LegacyKeys {
  return {
    ...now,
    phase: "locked",
    outgoing: null,
    incoming: null,
    legacy: true,
    keyChanged: false,
    migrating: false,
  };
}

/** This device's own request, while it asks for the key. */
export function withOutgoing(now: KeySnapshot, outgoing: OutgoingPairing | null): KeySnapshot {
  return now.phase === "locked" && !now.legacy ? { ...now, outgoing } : now;
}

/** The request being answered here, while ready. */
export function withIncoming(now: KeySnapshot, incoming: IncomingPairing | null): KeySnapshot {
  return now.phase === "ready" ? { ...now, incoming } : now;
}

/** Whether old clips are being encrypted, while ready. */
export function withMigrating(now: KeySnapshot, migrating: boolean): KeySnapshot {
  return now.phase === "ready" ? { ...now, migrating } : now;
}
