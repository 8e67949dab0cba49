// The Client's cryptographic core: pure functions over bytes and texts.
// Nothing here touches the DOM, the host or the network.
import { defaultAesGcm } from "./aes-gcm";
import { fileChunkOps } from "./file";

export { decodeBase64, encodeBase64 } from "./base64";
export { constantTimeEqual, decodeUtf8, encodeHex, encodeUtf8, joinBytes, secureRandom } from "./bytes";
export { deriveBytes, hmacSha256, LABELS, sha256 } from "./derive";
export { type DataKey, dataKeyFromText, isKeyId, keyForTarget, type KeySet, newDataKey, newKeySet } from "./data-key";
export {
  encryptClipText,
  type EncryptedClipText,
  envelopeKeyId,
  hashContent,
  openEnvelope,
  openLegacyEnvelope,
  paddedSize,
  sealEnvelope,
  type TextKind,
} from "./envelope";
export { fileMetaEnvelope, type FileMeta, type Opened, openFileMeta, openWithRing } from "./ring";
export { type ContentType, decryptForDisplay, type DisplayRecord, type FileInfo, type SealedClip } from "./display";
export {
  type DhKeyPair,
  type Identity,
  identityDhPair,
  identityForKey,
  makeIdentity,
  newDhKeyPair,
  newIdentity,
  parsePublicKey,
  type PublicKeys,
  publicKeyText,
} from "./identity";
export { openBox, sealBox } from "./box";
export { checkPairCommit, openPairKey, pairCode, pairCommit, pairContext, sealPairKey } from "./pairing";
export { openTeamKey, sealTeamKey, teamContext } from "./team";
export {
  encryptedFileSize,
  type FileCipher,
  fileChunkCount,
  newFileCipher,
  PLAIN_CHUNK,
  type PlainSource,
  SEALED_CHUNK,
} from "./file";
export { InvalidRecoveryKey, keyFromRecoveryWords, normaliseRecoveryWords, recoveryWordsFor } from "./recovery";
export { type LegacyKeyRecord, PassphraseMismatch, unwrapLegacyKey } from "./legacy";

// The platform's AES-GCM when the engine has one, else the software one;
// chosen at the first chunk and kept for the life of the page.
export const { encryptFileChunk, decryptFileChunk, decryptFileBody, encryptBodyRange } = fileChunkOps(defaultAesGcm);
