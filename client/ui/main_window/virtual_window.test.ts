import { describe, expect, it } from "vitest";
import { rowAt, rowOffsets, visibleRows } from "./virtual_window";

describe("virtual window", () => {
  // Rows of 10, 20, 30, 40 px: tops 0, 10, 30, 60; the list is 100 px tall.
  const offsets = rowOffsets([10, 20, 30, 40], (h) => h);

  it("places rows by their running heights", () => {
    expect(offsets).toEqual([0, 10, 30, 60, 100]);
    expect(rowOffsets([], () => 1)).toEqual([0]);
  });

  it.each([
    // [y, row]: a row's bottom edge belongs to the next row.
    [0, 0],
    [9.5, 0],
    [10, 1],
    [59, 2],
    [60, 3],
    [99, 3],
    [500, 3],
    [-20, 0],
  ])("y %d lies in row %d", (y, row) => {
    expect(rowAt(offsets, y)).toBe(row);
  });

  it.each([
    // [scrollTop, viewport, overscan, first, last]
    [0, 25, 0, 0, 1],
    [35, 20, 0, 2, 2],
    [35, 30, 0, 2, 3],
    [35, 20, 10, 1, 3],
    [0, 1_000, 0, 0, 3],
    // Scrolled past the end (the list just shrank): the last rows still show.
    [400, 50, 0, 3, 3],
  ])("scrollTop %d, viewport %d, overscan %d: rows %d to %d", (top, viewport, overscan, first, last) => {
    expect(visibleRows(offsets, top, viewport, overscan)).toEqual({ first, last });
  });

  it("an empty list draws nothing", () => {
    const { first, last } = visibleRows([0], 0, 600, 400);
    expect(last).toBeLessThan(first);
  });
});
