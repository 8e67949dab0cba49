// Team members' identities as this device has seen them: which public key it
// seals team keys for, whose shares it takes, and what the user must check.
// Pure: the book is plain data, every change makes a new one.
//
// Identities are kept as digests (hex SHA-256 of the public key text): equal
// keys have equal digests, and the book stays small enough to keep whole.
import { encodeHex, encodeUtf8, sha256 } from "../crypto";

export type MemberMark = "verified" | "new" | "changed";

export interface MemberPin {
  /**
   * The identity this device seals for and takes shares from; null for a
   * member who joined a team this device already knew, until the user
   * confirms them.
   */
  readonly trusted: string | null;
  /** The identity the service lists now. */
  readonly listed: string;
  /** The user compared `trusted` with the member by another channel. */
  readonly verified: boolean;
  /** Identities trusted before: the shares they sealed are still taken. */
  readonly former: readonly string[];
  /**
   * Team key ids this device held when the user confirmed a changed
   * identity: never handed on to the new one, which gets only later keys.
   */
  readonly withheld: readonly string[];
}

export interface PinBook {
  /** Teams this device has seen; their members at first sight are trusted. */
  readonly teams: readonly string[];
  /** Member user id → pin. */
  readonly members: Readonly<Record<string, MemberPin>>;
}

/** One member of one team as the service lists them. */
export interface ListedMember {
  readonly userId: string;
  readonly digest: string;
}

export interface ListedTeam {
  readonly teamId: string;
  readonly members: readonly ListedMember[];
}

export const kEmptyPinBook: PinBook = Object.freeze({ teams: [], members: {} });

export function identityDigest(publicKey: string): string {
  return encodeHex(sha256(encodeUtf8(publicKey)));
}

/**
 * The book after seeing `teams` listed: a team seen for the first time
 * trusts the members it lists whom this device does not know yet; a member
 * who appears later waits for the user; a known member listed with another
 * identity keeps the one trusted before. `ownUserId` is never pinned. Answers
 * `book` itself when nothing changed.
 */
export function observeTeams(book: PinBook, teams: readonly ListedTeam[], ownUserId: string): PinBook {
  let members: Record<string, MemberPin> | undefined;
  let seen: string[] | undefined;
  for (const team of teams) {
    const firstSight = !book.teams.includes(team.teamId);
    for (const member of team.members) {
      if (member.userId === ownUserId) continue;
      const pin = (members ?? book.members)[member.userId];
      if (pin?.listed === member.digest) continue;
      members ??= { ...book.members };
      members[member.userId] = pin
        ? { ...pin, listed: member.digest }
        : {
            trusted: firstSight ? member.digest : null,
            listed: member.digest,
            verified: false,
            former: [],
            withheld: [],
          };
    }
    if (firstSight && !(seen ?? book.teams).includes(team.teamId)) seen = [...(seen ?? book.teams), team.teamId];
  }
  if (!members && !seen) return book;
  return { teams: seen ?? book.teams, members: members ?? book.members };
}

/**
 * The book after the user confirmed `userId`'s listed identity. When that
 * replaces an identity trusted before, the team keys in `heldKeyIds` are
 * withheld from the new one.
 */
export function confirmMember(book: PinBook, userId: string, heldKeyIds: readonly string[]): PinBook {
  const pin = book.members[userId];
  if (!pin) return book;
  const replaced = pin.trusted !== null && pin.trusted !== pin.listed;
  const confirmed: MemberPin = {
    trusted: pin.listed,
    listed: pin.listed,
    verified: true,
    former: replaced ? [...new Set([...pin.former, pin.trusted!])] : pin.former,
    withheld: replaced ? [...new Set([...pin.withheld, ...heldKeyIds])] : pin.withheld,
  };
  return { ...book, members: { ...book.members, [userId]: confirmed } };
}

export function memberMark(pin: MemberPin): MemberMark {
  if (pin.trusted !== null && pin.trusted !== pin.listed) return "changed";
  return pin.verified && pin.trusted !== null ? "verified" : "new";
}

/** Whether the member waits for the user: a changed identity, or someone who joined later. */
export function awaitsReview(pin: MemberPin): boolean {
  return pin.trusted !== pin.listed;
}

/**
 * Whether a team key may be sealed for `userId` under the identity `digest`:
 * only the trusted identity, and never a key withheld from it. `keyId` null
 * stands for a key being made now.
 */
export function maySealFor(book: PinBook, userId: string, digest: string, keyId: string | null): boolean {
  const pin = book.members[userId];
  if (!pin || pin.trusted !== digest) return false;
  return keyId === null || !pin.withheld.includes(keyId);
}

/** Every identity whose shares are taken: trusted members' now and before. */
export function trustedSealers(book: PinBook): Set<string> {
  const sealers = new Set<string>();
  for (const pin of Object.values(book.members)) {
    if (pin.trusted !== null) sealers.add(pin.trusted);
    for (const digest of pin.former) sealers.add(digest);
  }
  return sealers;
}

const isDigest = (value: unknown): value is string => typeof value === "string" && /^[0-9a-f]{64}$/.test(value);
const isKeyIdText = (value: unknown): value is string => typeof value === "string" && /^[0-9a-f]{32}$/.test(value);

function readPin(value: unknown): MemberPin | undefined {
  if (typeof value !== "object" || value === null) return undefined;
  const { trusted, listed, verified, former, withheld } = value as Record<string, unknown>;
  if (!(trusted === null || isDigest(trusted)) || !isDigest(listed)) return undefined;
  return {
    trusted,
    listed,
    verified: verified === true,
    former: Array.isArray(former) ? former.filter(isDigest) : [],
    withheld: Array.isArray(withheld) ? withheld.filter(isKeyIdText) : [],
  };
}

/** The book in `text`; an empty book for no text or text that is not one. */
export function parsePinBook(text: string | null | undefined): PinBook {
  if (!text) return kEmptyPinBook;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return kEmptyPinBook;
  }
  if (typeof value !== "object" || value === null) return kEmptyPinBook;
  const { teams, members } = value as Record<string, unknown>;
  const pins: Record<string, MemberPin> = {};
  if (typeof members === "object" && members !== null) {
    for (const [userId, entry] of Object.entries(members)) {
      const pin = readPin(entry);
      if (pin) pins[userId] = pin;
    }
  }
  const teamIds = Array.isArray(teams) ? teams.filter((id): id is string => typeof id === "string") : [];
  return { teams: teamIds, members: pins };
}

export function pinBookText(book: PinBook): string {
  return JSON.stringify(book);
}
