import type { FileInfo, LegacyKeyRecord } from "../crypto";
import type { ContentType, DeviceSource, DeviceType, Target } from "./enums";
import type { ServiceSettings } from "./settings";

// Shapes of the service's answers, with the members the Client reads. An
// answer may carry more members; nothing here checks them at run time.

export interface ClipRecord {
  readonly id: string;
  /** An `e2.` or `e1:` envelope, or the text of an old plain clip. */
  readonly content: string;
  readonly contentType: ContentType;
  readonly deviceSource: DeviceSource;
  /** Team clips always have `all`. */
  readonly target: Target;
  readonly isPinned: boolean;
  /** ISO-8601 UTC time ending in "Z". */
  readonly createdAt: string;
  readonly lastCopiedAt: string;
  /** The account's change counter at the clip's last change. */
  readonly rev: number;
  readonly file: FileInfo | null;
  readonly teamId: string | null;
  readonly author: string | null;
  readonly encrypted: boolean;
}

/** The change-feed entry of a deleted clip. */
export interface Tombstone {
  readonly id: string;
  readonly deleted: true;
  readonly rev: number;
}

export type ChangeEntry = ClipRecord | Tombstone;

/** True exactly when the entry has a member `deleted` whose value is true. */
export function isTombstone(entry: unknown): entry is Tombstone {
  return typeof entry === "object" && entry !== null && (entry as { deleted?: unknown }).deleted === true;
}

export interface SignInUser {
  readonly email: string;
}

export interface SignInResult {
  readonly token: string;
  readonly user: SignInUser;
}

export interface ServerKeyState {
  /** 32 lower-case hex digits, or null while the account has no key. */
  readonly keyId: string | null;
  readonly publicKey: string | null;
  readonly legacy: LegacyKeyRecord | null;
}

export interface TeamSummary {
  readonly id: string;
  readonly name: string;
  readonly memberCount: number;
}

export interface AccountInfo {
  readonly user: { readonly id: string; readonly email: string };
  readonly e2ee: ServerKeyState;
  readonly teams: readonly TeamSummary[];
  /** As delivered; `settingsWithDefaults` fills the members left out. */
  readonly settings: Partial<ServiceSettings>;
}

/** Another device's pairing request that still waits for an answer. */
export interface PairingSummary {
  readonly id: string;
  readonly label: string;
  readonly deviceType: DeviceType;
  readonly claimedElsewhere: boolean;
}

export interface ClipPage {
  readonly clips: readonly ClipRecord[];
  readonly rev: number;
  readonly pairings: readonly PairingSummary[];
}

export interface ChangePage {
  /** In the order they are to be applied. */
  readonly changes: readonly ChangeEntry[];
  /** The counter to ask from next time. */
  readonly rev: number;
  readonly hasMore: boolean;
  readonly pairings: readonly PairingSummary[];
}

export interface PairingView {
  /** `approver` when the calling device has claimed the request. */
  readonly role: string | null;
  readonly denied: boolean;
  readonly requesterPublic: string;
  /** 64 hex digits. */
  readonly commit: string;
  readonly requesterNonce: string | null;
  readonly approverPublic: string | null;
  readonly approverNonce: string | null;
  /** An `s1.` sealed box once the request is approved. */
  readonly sealed: string | null;
}

export interface PairingStarted {
  readonly id: string;
}

export interface TeamKeyShare {
  readonly keyId: string;
  readonly sealerPublicKey: string;
  readonly sealed: string;
}

export interface TeamMember {
  readonly userId: string;
  readonly publicKey: string;
}

export interface MissingShare {
  readonly keyId: string;
  readonly userId: string;
  readonly publicKey: string;
}

export interface TeamKeyState {
  readonly teamId: string;
  readonly currentKeyId: string | null;
  readonly latestKeyId: string | null;
  readonly shares: readonly TeamKeyShare[];
  readonly members: readonly TeamMember[];
  readonly missing: readonly MissingShare[];
}

export interface TeamKeysAnswer {
  readonly teams: readonly TeamKeyState[];
}

/** One pre-signed PUT of the whole body. */
export interface SingleUploadGrant {
  readonly mode: "single";
  readonly url: string;
  readonly headers: Readonly<Record<string, string>>;
  readonly key: string;
}

/** Any `mode` other than `single` is a multipart upload. */
export interface MultipartUploadGrant {
  readonly mode: string;
  readonly key: string;
  readonly uploadId: string;
  /** Bytes per part. */
  readonly partSize: number;
  readonly partCount: number;
}

export type UploadGrant = SingleUploadGrant | MultipartUploadGrant;

export function isSingleUpload(grant: UploadGrant): grant is SingleUploadGrant {
  return grant.mode === "single";
}

export interface PartUrl {
  readonly partNumber: number;
  readonly url: string;
}

export interface PartUrls {
  readonly parts: readonly PartUrl[];
}

export interface FileLink {
  readonly url: string;
  /** ISO-8601 time at which `url` stops working. */
  readonly expiresAt: string;
}

export interface WebLink {
  readonly url: string;
}

export interface ClipAnswer {
  readonly clip: ClipRecord;
}

export interface PlaintextClips {
  readonly clips: readonly ClipRecord[];
}
