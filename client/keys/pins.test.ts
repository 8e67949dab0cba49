import { describe, expect, it } from "vitest";
import {
  awaitsReview,
  confirmMember,
  kEmptyPinBook,
  maySealFor,
  memberMark,
  observeTeams,
  parsePinBook,
  type PinBook,
  pinBookText,
  trustedSealers,
} from "./pins";

const me = "me";
const [a, b, c, d] = ["a", "b", "c", "d"].map((x) => x.repeat(64)) as [string, string, string, string];
const [k1, k2] = ["1", "2"].map((x) => x.repeat(32)) as [string, string];

/** Alice and Bob as first seen with team t1, then Carol joining and Bob's identity changing. */
function history(): { first: PinBook; later: PinBook } {
  const first = observeTeams(
    kEmptyPinBook,
    [
      {
        teamId: "t1",
        members: [
          { userId: me, digest: d },
          { userId: "alice", digest: a },
          { userId: "bob", digest: b },
        ],
      },
    ],
    me,
  );
  const later = observeTeams(
    first,
    [
      {
        teamId: "t1",
        members: [
          { userId: "alice", digest: a },
          { userId: "bob", digest: c },
          { userId: "carol", digest: d },
        ],
      },
    ],
    me,
  );
  return { first, later };
}

describe("pinning members", () => {
  it("trusts a team's members at first sight, holds later joiners and changed identities", () => {
    const { first, later } = history();
    expect(first.members[me]).toBeUndefined();
    expect(first.teams).toEqual(["t1"]);
    const view = (book: PinBook) =>
      Object.fromEntries(Object.entries(book.members).map(([id, pin]) => [id, [memberMark(pin), awaitsReview(pin)]]));
    expect(view(first)).toEqual({ alice: ["new", false], bob: ["new", false] });
    expect(view(later)).toEqual({ alice: ["new", false], bob: ["changed", true], carol: ["new", true] });
    expect(later.members["bob"]?.trusted).toBe(b);
    // Seeing the same again changes nothing, not even the object.
    expect(observeTeams(later, [{ teamId: "t1", members: [{ userId: "bob", digest: c }] }], me)).toBe(later);
    // A member trusted in one team stays held in a team seen later.
    const other = observeTeams(later, [{ teamId: "t2", members: [{ userId: "carol", digest: d }] }], me);
    expect(awaitsReview(other.members["carol"]!)).toBe(true);
  });

  it("seals only for the trusted identity, and never a withheld key for a confirmed change", () => {
    const { later } = history();
    const confirmed = confirmMember(confirmMember(later, "bob", [k1]), "carol", [k1]);
    const cases: [string, PinBook, string, string, string | null, boolean][] = [
      ["a member trusted at first sight", later, "alice", a, k1, true],
      ["an identity the service swapped in", later, "alice", c, null, false],
      ["a changed identity before confirmation", later, "bob", c, null, false],
      ["the old identity of a changed member", later, "bob", b, k1, true],
      ["a later joiner before confirmation", later, "carol", d, k1, false],
      ["a stranger", later, "mallory", a, null, false],
      ["a confirmed change: a key made later", confirmed, "bob", c, k2, true],
      ["a confirmed change: a key held at confirmation", confirmed, "bob", c, k1, false],
      ["a confirmed change: the old identity", confirmed, "bob", b, null, false],
      ["a confirmed joiner: the current key", confirmed, "carol", d, k1, true],
    ];
    for (const [name, book, userId, digest, keyId, expected] of cases)
      expect(maySealFor(book, userId, digest, keyId), name).toBe(expected);
    expect(memberMark(confirmed.members["bob"]!)).toBe("verified");
    // Shares Bob sealed before his change are still taken.
    expect([...trustedSealers(confirmed)].sort()).toEqual([a, b, c, d]);
    expect([...trustedSealers(later)].sort()).toEqual([a, b]);
  });

  it("keeps the book through its text and reads anything else as first sight", () => {
    const { later } = history();
    const book = confirmMember(later, "bob", [k1]);
    expect(parsePinBook(pinBookText(book))).toEqual(book);
    for (const text of [null, "", "{", "[]", '{"members":{"x":{"trusted":"zz","listed":"zz"}}}'])
      expect(parsePinBook(text).members).toEqual({});
  });
});
