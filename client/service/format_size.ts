const kKiB = 1024;
const kMiB = 1024 * kKiB;
const kGiB = 1024 * kMiB;

/**
 * A byte count as short text: "1023 B", "1.0 KB", "10 KB", "1.0 MB",
 * "10.00 GB". Dividing by a power of two is exact, so `toFixed` rounds true
 * halves upward.
 */
export function formatSize(bytes: number): string {
  if (bytes < kKiB) return `${bytes} B`;
  if (bytes < kMiB) return `${(bytes / kKiB).toFixed(bytes < 10 * kKiB ? 1 : 0)} KB`;
  if (bytes < kGiB) return `${(bytes / kMiB).toFixed(1)} MB`;
  return `${(bytes / kGiB).toFixed(2)} GB`;
}
