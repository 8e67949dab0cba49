// Keeping the selected row in view.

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
