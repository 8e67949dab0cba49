/** The upload queue's state for the composer's strip; none while idle. */
export interface UploadStatus {
  readonly name: string;
  /** 0 to 1. */
  readonly progress: number;
  readonly queued: number;
}
