import { encodeBase64 } from "./base64";
import { openBox, sealBox } from "./box";
import { type DataKey, dataKeyFromText, KEY_BYTES, rawKey } from "./data-key";
import { LABELS } from "./derive";
import { identityDhPair, identityForKey, type PublicKeys, publicKeysOf } from "./identity";

export function teamContext(teamId: string, keyId: string, userId: string): string {
  return `${LABELS.team}${teamId}|${keyId}|${userId}`;
}

/** Shares a team key's raw bytes with one member, sealed by our account identity. */
export function sealTeamKey(
  teamKey: DataKey,
  teamId: string,
  memberUserId: string,
  memberPublic: PublicKeys | string,
  sealerAccountKey: DataKey,
): string {
  return sealBox(
    publicKeysOf(memberPublic),
    identityDhPair(sealerAccountKey),
    teamContext(teamId, teamKey.keyId, memberUserId),
    rawKey(teamKey),
  );
}

/** Opens a team key share sealed for our account identity; its id must be the claimed one. */
export function openTeamKey(
  accountKey: DataKey,
  userId: string,
  teamId: string,
  keyId: string,
  sealerPublic: PublicKeys | string,
  text: string,
): DataKey {
  const raw = openBox(
    identityForKey(accountKey),
    publicKeysOf(sealerPublic).dh,
    teamContext(teamId, keyId, userId),
    text,
  );
  if (raw.length !== KEY_BYTES) throw new Error("Encryption keys are 32 bytes");
  const teamKey = dataKeyFromText(encodeBase64(raw));
  if (teamKey.keyId !== keyId) throw new Error("Team key doesn't match its id");
  return teamKey;
}
