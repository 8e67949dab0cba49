// The pins of the signed-in user on this device: read once, consulted at
// every team synchronisation, written when they change, and observable by
// the team members view.
import { Store } from "../base";
import type { TeamKeyState } from "../service";
import {
  awaitsReview,
  confirmMember,
  identityDigest,
  kEmptyPinBook,
  type ListedTeam,
  maySealFor,
  type MemberMark,
  memberMark,
  observeTeams,
  parsePinBook,
  type PinBook,
  pinBookText,
  trustedSealers,
} from "./pins";

/** Where the pins live: beside the device, out of the service's reach. */
export interface PinStore {
  load(): Promise<string | undefined>;
  save(text: string): Promise<void>;
}

/** Decides, for one synchronisation, whom team keys go to and whose shares are taken. */
export interface MemberTrust {
  /** `keyId` null: a key being made now. */
  maySeal(userId: string, publicKey: string, keyId: string | null): boolean;
  mayOpen(sealerPublicKey: string): boolean;
}

export interface RosterEntry {
  readonly teamId: string;
  readonly userId: string;
  /** Digest of the identity the service lists for the member now. */
  readonly digest: string;
  readonly mark: MemberMark;
  /** Team keys wait for the user's confirmation. */
  readonly waiting: boolean;
}

export interface MemberRoster {
  /** Digest of this account's own identity, for the members to compare; null until known. */
  readonly own: string | null;
  /** Every member of every team, teams in the service's order. */
  readonly members: readonly RosterEntry[];
}

const kEmptyRoster: MemberRoster = Object.freeze({ own: null, members: [] });

export class MemberPins extends Store<MemberRoster> {
  readonly #store: PinStore;
  readonly #ownUserId: string;
  // Public key texts are 1,669 characters and listed again at every
  // synchronisation: hashed once each.
  readonly #digests = new Map<string, string>();
  #book: PinBook | undefined;
  #listed: readonly ListedTeam[] = [];
  #listedText = "";
  #sealers: { book: PinBook; set: Set<string> } | undefined;
  #rosterBook: PinBook | undefined;

  constructor(store: PinStore, ownUserId: string) {
    super(kEmptyRoster);
    this.#store = store;
    this.#ownUserId = ownUserId;
  }

  /** Takes in the service's listing and answers the trust it allows. */
  async trust(teams: readonly TeamKeyState[], ownPublicKey: string): Promise<MemberTrust> {
    const listed = teams.map((team) => ({
      teamId: team.teamId,
      members: team.members.map((member) => ({ userId: member.userId, digest: this.#digest(member.publicKey) })),
    }));
    const before = await this.#loaded();
    const book = observeTeams(before, listed, this.#ownUserId);
    if (book !== before) await this.#keep(book);
    this.#publish(listed, this.#digest(ownPublicKey));
    const sealers = this.#sealersOf(book);
    return {
      maySeal: (userId, publicKey, keyId) =>
        userId === this.#ownUserId
          ? publicKey === ownPublicKey
          : maySealFor(book, userId, this.#digest(publicKey), keyId),
      mayOpen: (sealer) => sealer === ownPublicKey || sealers.has(this.#digest(sealer)),
    };
  }

  /** The user confirmed the member's listed identity; `heldKeyIds` are withheld from a changed one. */
  async confirm(userId: string, heldKeyIds: readonly string[]): Promise<void> {
    const before = await this.#loaded();
    const book = confirmMember(before, userId, heldKeyIds);
    if (book === before) return;
    await this.#keep(book);
    this.#publish(this.#listed, this.getSnapshot().own);
  }

  async #loaded(): Promise<PinBook> {
    // An unreadable store counts as empty: first sight again.
    this.#book ??= parsePinBook(await this.#store.load().catch(() => undefined));
    return this.#book;
  }

  async #keep(book: PinBook): Promise<void> {
    this.#book = book;
    await this.#store.save(pinBookText(book));
  }

  #digest(publicKey: string): string {
    let digest = this.#digests.get(publicKey);
    if (!digest) {
      digest = identityDigest(publicKey);
      this.#digests.set(publicKey, digest);
    }
    return digest;
  }

  #sealersOf(book: PinBook): Set<string> {
    if (this.#sealers?.book !== book) this.#sealers = { book, set: trustedSealers(book) };
    return this.#sealers.set;
  }

  /** A new roster only when the listing, the book or the own identity changed. */
  #publish(listed: readonly ListedTeam[], own: string | null): void {
    const book = this.#book ?? kEmptyPinBook;
    const listedText = JSON.stringify(listed);
    this.#listed = listed;
    if (listedText === this.#listedText && own === this.getSnapshot().own && book === this.#rosterBook) return;
    this.#listedText = listedText;
    this.#rosterBook = book;
    const members: RosterEntry[] = [];
    for (const team of listed) {
      for (const member of team.members) {
        const pin = book.members[member.userId];
        if (!pin) continue;
        members.push({
          teamId: team.teamId,
          userId: member.userId,
          digest: member.digest,
          mark: memberMark(pin),
          waiting: awaitsReview(pin),
        });
      }
    }
    this.set(Object.freeze({ own, members }));
  }
}
