// Which rows of a long list exist: those whose span meets the viewport
// widened by an overscan band. Rows are placed by their running offsets, so
// the cost of a frame follows the viewport, not the number of clips.

/** offsets[i] is the top of row i; offsets[length] is the list's full height. */
export function rowOffsets<T>(items: readonly T[], heightOf: (item: T) => number): number[] {
  const offsets = new Array<number>(items.length + 1);
  let top = 0;
  offsets[0] = 0;
  for (let i = 0; i < items.length; i++) {
    top += heightOf(items[i] as T);
    offsets[i + 1] = top;
  }
  return offsets;
}

/** The first row whose bottom lies below `y` (the last row when none does). */
export function rowAt(offsets: readonly number[], y: number): number {
  let low = 0;
  let high = offsets.length - 2;
  while (low < high) {
    const middle = (low + high) >> 1;
    if ((offsets[middle + 1] ?? 0) <= y) low = middle + 1;
    else high = middle;
  }
  return Math.max(0, low);
}

/** The rows to draw, first and last inclusive; last < first for an empty list. */
export function visibleRows(
  offsets: readonly number[],
  scrollTop: number,
  viewport: number,
  overscan: number,
): { readonly first: number; readonly last: number } {
  if (offsets.length < 2) return { first: 0, last: -1 };
  return {
    first: rowAt(offsets, Math.max(0, scrollTop - overscan)),
    last: rowAt(offsets, scrollTop + viewport + overscan),
  };
}
