/**
 * Whether `version` is older than `minimum`, piece by piece over the longer
 * list, a missing piece counting as 0. A piece that is not a number ends the
 * comparison with "not older".
 */
export function isOlderVersion(version: string, minimum: string): boolean {
  const have = version.split(".");
  const want = minimum.split(".");
  for (let i = 0; i < Math.max(have.length, want.length); i++) {
    const a = toPiece(have[i]);
    const b = toPiece(want[i]);
    if (Number.isNaN(a) || Number.isNaN(b)) return false;
    if (a !== b) return a < b;
  }
  return false;
}

function toPiece(piece: string | undefined): number {
  if (piece === undefined) return 0;
  return /^\d+$/.test(piece.trim()) ? Number(piece.trim()) : Number.NaN;
}
