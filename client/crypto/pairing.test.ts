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
  const requester = publicKeyText(newIdentity().public);
  const approver = encodeBase64(newDhKeyPair().public);
  const rn = secureRandom(32);
  const an = secureRandom(32);

  it("is three digits, a space and three digits, and follows every input", () => {
    const code = pairCode(requester, approver, rn, an);
    expect(code).toMatch(/^\d{3} \d{3}$/);
    const others = [
      pairCode(publicKeyText(newIdentity().public), approver, rn, an),
      pairCode(requester, encodeBase64(newDhKeyPair().public), rn, an),
      pairCode(requester, approver, secureRandom(32), an),
      pairCode(requester, approver, rn, secureRandom(32)),
      pairCode(requester, approver, an, rn),
    ];
    // Each differs unless a one-in-a-million collision strikes; allow one.
    expect(others.filter((c) => c === code).length).toBeLessThanOrEqual(1);
  });

  it("keeps leading zeros", () => {
    // About one nonce in a thousand gives a value below 1,000: "000 xyz".
    let code = "";
    for (let i = 0; i < 50_000 && !code.startsWith("000 "); i++) code = pairCode(requester, approver, secureRandom(32), an);
    expect(code).toMatch(/^000 \d{3}$/);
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
    expect(() => openPairKey(requester, approver.public, userId, "p-2", box)).toThrow();
  });

  it("refuses a transferred key of the wrong length", () => {
    const box = sealBox(requester.public, approver, pairContext(userId, "p-1"), encodeUtf8(JSON.stringify({ key: encodeBase64(new Uint8Array(33)) })));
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
    expect(() => openTeamKey(member, userId, teamId.replace("c1", "c2"), team.keyId, sealerText, box)).toThrow();
    expect(() => openTeamKey(member, userId.replace("7d", "7e"), teamId, team.keyId, sealerText, box)).toThrow();
    expect(() => openTeamKey(member, userId, teamId, team.keyId, memberText, box)).toThrow();
  });

  it("refuse a valid key under another key's id", () => {
    const claimed = newDataKey().keyId;
    const box = sealBox(identityForKey(member).public, identityDhPair(sealer), teamContext(teamId, claimed, userId), secureRandom(32));
    expect(() => openTeamKey(member, userId, teamId, claimed, sealerText, box)).toThrow("Team key doesn't match its id");
  });
});
