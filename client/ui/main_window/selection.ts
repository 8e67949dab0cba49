// The selection follows a clip, not a row: pinning moves a clip to the top
// and a sync inserts rows above it, and the keys must still act on the clip
// the user sees highlighted.

export interface Selection {
  /** The selected clip's id, when one was selected. */
  readonly id: string | null;
  /** Where it was; used only once that clip has left the list. */
  readonly index: number;
}

export const kTopSelection: Selection = { id: null, index: 0 };

function clamp(index: number, length: number): number {
  return Math.max(0, Math.min(index, length - 1));
}

/** The selected row's index in `list`, or -1 when the list is empty. */
export function selectedIndex(selection: Selection, list: readonly { readonly id: string }[]): number {
  if (list.length === 0) return -1;
  if (selection.id !== null) {
    const found = list.findIndex((clip) => clip.id === selection.id);
    if (found >= 0) return found;
  }
  return clamp(selection.index, list.length);
}

/** The selection on row `index` (clamped) of `list`. */
export function selectAt(index: number, list: readonly { readonly id: string }[]): Selection {
  if (list.length === 0) return { id: null, index: 0 };
  const at = clamp(index, list.length);
  return { id: list[at]?.id ?? null, index: at };
}

/** The selection moved by `delta` rows from where it is now. */
export function moveSelection(
  selection: Selection,
  list: readonly { readonly id: string }[],
  delta: number,
): Selection {
  const current = selectedIndex(selection, list);
  return current < 0 ? selection : selectAt(current + delta, list);
}

/**
 * The scroll position that brings a row into view with the least movement
 * (nearest edge), or the current one when the row is already fully visible.
 */
export function scrollToShow(scrollTop: number, viewportHeight: number, rowTop: number, rowHeight: number): number {
  if (rowTop < scrollTop) return rowTop;
  const rowBottom = rowTop + rowHeight;
  if (rowBottom > scrollTop + viewportHeight) return Math.max(0, rowBottom - viewportHeight);
  return scrollTop;
}
