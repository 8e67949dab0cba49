import { describe, expect, it } from "vitest";
import { encodeBase64 } from "./base64";
import { encodeUtf8, secureRandom } from "./bytes";
import { sealBox } from "./box";
import { newDataKey } from "./data-key";
import { identityDhPair, identityForKey, newDhKeyPair, newIdentity, publicKeyText } from "./identity";
import { checkPairCommit, openPairKey, pairCode, pairCommit, pairContext, sealPairKey } from "./pairing";
import { openTeamKey, sealTeamKey, teamContext } from "./team";

const userId = "7d3c2f9e-0f4b-4c53-8a1e-2b6f9d0c4a11";
const teamId = "c1f0e2d3-4b5a-4968-8776-655443322110";

describe("pairing commitment", () => {
  const text = publicKeyText(newIdentity().public);
  const nonce = secureRandom(32);

  it("is 64 lower-case hex characters that check against the same inputs only", () => {
    const commit = pairCommit(text, nonce);
    expect(commit).toMatch(/^[0-9a-f]{64}$/);
    expect(checkPairCommit(commit, text, nonce)).toBe(true);
    expect(checkPairCommit(commit.toUpperCase(), text, nonce)).toBe(false);
    expect(checkPairCommit(commit, publicKeyText(newIdentity().public), nonce)).toBe(false);
    expect(checkPairCommit(commit, text, secureRandom(32))).toBe(false);
  });
});

describe("pairing code", () => {
  // Fixed inputs, so the code is known and no run depends on luck.
  const requester = "requester public key text";
  const approver = "approver public key text";
  const rn = new Uint8Array(32).fill(0x11);
  const an = new Uint8Array(32).fill(0x22);

  it("is three digits, a space and three digits, and follows every input", () => {
    const code = pairCode(requester, approver, rn, an);
    expect(code).toBe("615 225");
    const variants = [
      pairCode("requester public key texT", approver, rn, an),
      pairCode(requester, "approver public key texT", rn, an),
      pairCode(requester, approver, new Uint8Array(32).fill(0x12), an),
      pairCode(requester, approver, rn, new Uint8Array(32).fill(0x23)),
      pairCode(requester, approver, an, rn),
    ];
    // A code that ignored any one input would repeat `code` in its row.
    expect(new Set([code, ...variants]).size).toBe(6);
  });

  it("keeps leading zeros", () => {
    // This requester nonce gives a value below 1,000.
    const nonce = new Uint8Array(32);
    nonce.set([0x0f, 0x2b], 30);
    expect(pairCode(requester, approver, nonce, an)).toBe("000 813");
  });
});

describe("account key transfer", () => {
  const account = newDataKey();
  const requester = newIdentity();
  const approver = newDhKeyPair();

  it("reaches the requester under its pairing context as a 1,623-character box", () => {
    const box = sealPairKey(account, publicKeyText(requester.public), approver, userId, "p-1");
    expect(box).toHaveLength(1_623);
    expect(openPairKey(requester, approver.public, userId, "p-1", box)).toEqual(account);
    expect(() => openPairKey(requester, approver.public, userId, "p-2", box)).toThrow("invalid tag");
  });

  it("refuses a transferred key of the wrong length", () => {
    const box = sealBox(
      requester.public,
      approver,
      pairContext(userId, "p-1"),
      encodeUtf8(JSON.stringify({ key: encodeBase64(new Uint8Array(33)) })),
    );
    expect(() => openPairKey(requester, approver.public, userId, "p-1", box)).toThrow("Encryption keys are 32 bytes");
  });
});

describe("team key shares", () => {
  const sealer = newDataKey();
  const member = newDataKey();
  const team = newDataKey();
  const sealerText = publicKeyText(identityForKey(sealer).public);
  const memberText = publicKeyText(identityForKey(member).public);

  it("open for the member as a 1,595-character box", () => {
    const box = sealTeamKey(team, teamId, userId, memberText, sealer);
    expect(box).toHaveLength(1_595);
    expect(openTeamKey(member, userId, teamId, team.keyId, sealerText, box)).toEqual(team);
  });

  it("fail for another team, user or sealer", () => {
    const box = sealTeamKey(team, teamId, userId, memberText, sealer);
    expect(() => openTeamKey(member, userId, teamId.replace("c1", "c2"), team.keyId, sealerText, box)).toThrow(
      "invalid tag",
    );
    expect(() => openTeamKey(member, userId.replace("7d", "7e"), teamId, team.keyId, sealerText, box)).toThrow(
      "invalid tag",
    );
    expect(() => openTeamKey(member, userId, teamId, team.keyId, memberText, box)).toThrow("invalid tag");
  });

  it("refuse a valid key under another key's id", () => {
    const claimed = newDataKey().keyId;
    const box = sealBox(
      identityForKey(member).public,
      identityDhPair(sealer),
      teamContext(teamId, claimed, userId),
      secureRandom(32),
    );
    expect(() => openTeamKey(member, userId, teamId, claimed, sealerText, box)).toThrow(
      "Team key doesn't match its id",
    );
  });
});
