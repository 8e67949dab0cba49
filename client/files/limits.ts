// The fixed numbers of moving files to and from storage.

export const kFiles = Object.freeze({
  /** Part numbers asked for in one part-URL request (the service accepts up to 100). */
  partUrlBatch: 24,
  /** Parts encrypted and sent at the same time. */
  partWorkers: 3,
  /** Attempts per storage PUT. */
  putAttempts: 4,
  /** Pause before attempt n + 1 is this many milliseconds times n. */
  retryPauseMs: 600,
  /** Every part must hold whole encrypted chunks. */
  partSizeUnit: 4_194_304,
  /** A signed URL is reused while more than this is left before it expires. */
  signedUrlMarginMs: 60_000,
  /** Largest encrypted file previewed in memory. */
  previewMax: 524_288_000,
  /**
   * Largest picture the list previews by itself: a scroll must not download
   * and decode several large pictures at once. Larger ones show on open.
   */
  listPreviewMax: 8 * 1024 * 1024,
  /** Largest unencrypted file that migration downloads and uploads again. */
  migrateMax: 1_073_741_824,
  /** Decrypted previews kept in memory, in bytes, before the least recently used goes. */
  previewBudget: 256 * 1024 * 1024,
});
