// Which rows of a long list exist: those whose span meets the viewport
// widened by an overscan band. Rows are placed by their running offsets, so
// the cost of a frame follows the viewport, not the number of clips.

/** Where each row of a list starts. */
export interface Offsets {
  readonly rows: number;
  /** The top of row `i`; `top(rows)` is the list's full height. */
  top(i: number): number;
}

/**
 * How many items were put in front of `before` to make `after`, or -1 when
 * `after` is not `before` with items put in front of it.
 */
export function grownAtHead<T>(before: readonly T[], after: readonly T[]): number {
  const added = after.length - before.length;
  if (added < 0) return -1;
  for (let i = 0; i < before.length; i++) {
    if (after[added + i] !== before[i]) return -1;
  }
  return added;
}

/**
 * The row offsets of a list that grows at its head. The running heights are
 * summed from the list's end, so rows put in front add their own heights
 * and leave every other sum as it was; any other change sums them again.
 */
export class RowOffsets<T> implements Offsets {
  #items: readonly T[] = [];
  /** fromEnd[j]: the heights of the last j rows, added up. */
  #fromEnd: number[] = [0];
  readonly #heightOf: (item: T) => number;

  constructor(heightOf: (item: T) => number) {
    this.#heightOf = heightOf;
  }

  get rows(): number {
    return this.#items.length;
  }

  top(i: number): number {
    const rows = this.#items.length;
    return (this.#fromEnd[rows] ?? 0) - (this.#fromEnd[rows - i] ?? 0);
  }

  /** Takes the list as it is now. */
  update(items: readonly T[]): void {
    if (items === this.#items) return;
    const added = grownAtHead(this.#items, items);
    if (added < 0) this.#fromEnd = [0];
    const from = added < 0 ? items.length : added;
    for (let i = from - 1; i >= 0; i--) {
      this.#fromEnd.push((this.#fromEnd[this.#fromEnd.length - 1] ?? 0) + this.#heightOf(items[i] as T));
    }
    this.#items = items;
  }

  /** Row `i` was measured at `height`; only the sums that hold it change. Answers whether any did. */
  resize(i: number, height: number): boolean {
    const rows = this.#items.length;
    if (i < 0 || i >= rows) return false;
    const j = rows - i;
    const delta = height - ((this.#fromEnd[j] ?? 0) - (this.#fromEnd[j - 1] ?? 0));
    if (delta === 0) return false;
    for (let k = j; k <= rows; k++) this.#fromEnd[k] = (this.#fromEnd[k] ?? 0) + delta;
    return true;
  }
}

/** The first row whose bottom lies below `y` (the last row when none does). */
export function rowAt(offsets: Offsets, y: number): number {
  let low = 0;
  let high = offsets.rows - 1;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (offsets.top(middle + 1) <= y) low = middle + 1;
    else high = middle;
  }
  return Math.max(0, low);
}

/** The rows to draw, first and last inclusive; last < first for an empty list. */
export function visibleRows(
  offsets: Offsets,
  scrollTop: number,
  viewport: number,
  overscan: number,
): { readonly first: number; readonly last: number } {
  if (offsets.rows < 1) return { first: 0, last: -1 };
  return {
    first: rowAt(offsets, Math.max(0, scrollTop - overscan)),
    last: rowAt(offsets, scrollTop + viewport + overscan),
  };
}
