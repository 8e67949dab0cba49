import type { DeviceSource, DeviceType, Target, TextContentType } from "./enums";

// Request bodies as the Client sends them. Optional members left undefined
// are not sent at all (an absent `teamId` is not sent as null).

/** Sign-up and log-in body. */
export interface SignInBody {
  readonly email: string;
  readonly password: string;
  readonly deviceType: DeviceType;
  readonly deviceLabel?: string;
}

export interface CreateClipBody {
  /** An `e2.` envelope. */
  readonly content: string;
  readonly encrypted: true;
  /** The `h1:` keyed hash of the plain text. */
  readonly contentHash: string;
  readonly contentType?: TextContentType;
  readonly deviceSource: DeviceSource;
  readonly target?: Target;
  readonly teamId?: string;
}

export interface UploadRequestBody {
  readonly teamId?: string;
  readonly name: string;
  /** Bytes of the body that will be stored: the encrypted size. */
  readonly size: number;
  readonly mime?: string;
}

export interface UploadPartsBody {
  readonly key: string;
  readonly uploadId: string;
  readonly size: number;
  readonly partNumbers: readonly number[];
}

export interface UploadedPart {
  readonly partNumber: number;
  readonly etag: string;
}

export interface CompleteUploadBody {
  readonly key: string;
  readonly teamId?: string;
  /** The `e2.` envelope of the file's real name, type, size and key. */
  readonly encryptedMeta: string;
  readonly uploadId?: string;
  readonly parts?: readonly UploadedPart[];
  readonly name: string;
  readonly mime?: string;
  readonly deviceSource: DeviceSource;
  readonly target?: Target;
}

export interface RegisterKeyBody {
  readonly keyId: string;
  readonly publicKey: string;
  readonly replace?: boolean;
}

export interface StartPairingBody {
  readonly publicKey: string;
  /** 64 lower-case hex digits. */
  readonly commit: string;
}

export interface ClaimPairingBody {
  readonly approverPublic: string;
  /** 32 bytes as base64. */
  readonly approverNonce: string;
}

export interface TeamKeyShareBody {
  readonly userId: string;
  /** An `s1.` sealed box. */
  readonly sealed: string;
}

export interface CreateTeamKeyBody {
  readonly keyId: string;
  readonly previousKeyId: string | null;
  readonly shares: readonly TeamKeyShareBody[];
}

export interface AddedTeamShare extends TeamKeyShareBody {
  readonly keyId: string;
}

export interface AddTeamSharesBody {
  readonly shares: readonly AddedTeamShare[];
}

export interface MigratedClip {
  readonly id: string;
  readonly content: string;
  readonly contentHash: string;
}

export interface MigrateClipsBody {
  readonly items: readonly MigratedClip[];
}
