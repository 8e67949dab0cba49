import { describe, expect, it } from "vitest";
import { grownAtHead, RowOffsets, rowAt, visibleRows, type Offsets } from "./virtual_window";

function offsetsOf(heights: readonly number[]): RowOffsets<number> {
  const offsets = new RowOffsets<number>((h) => h);
  offsets.update(heights);
  return offsets;
}

function tops(offsets: Offsets): number[] {
  return Array.from({ length: offsets.rows + 1 }, (_, i) => offsets.top(i));
}

describe("virtual window", () => {
  // Rows of 10, 20, 30, 40 px: tops 0, 10, 30, 60; the list is 100 px tall.
  const offsets = offsetsOf([10, 20, 30, 40]);

  it("places rows by their running heights", () => {
    expect(tops(offsets)).toEqual([0, 10, 30, 60, 100]);
    expect(tops(offsetsOf([]))).toEqual([0]);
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
    const { first, last } = visibleRows(offsetsOf([]), 0, 600, 400);
    expect(last).toBeLessThan(first);
  });
});

describe("offsets kept across list changes", () => {
  it.each([
    { before: "a b c", after: "a b c", added: 0 },
    { before: "a b c", after: "x a b c", added: 1 },
    { before: "a b c", after: "x y a b c", added: 2 },
    { before: "", after: "x", added: 1 },
    // Moved, removed or changed in the middle: not a head insertion.
    { before: "a b c", after: "b a c", added: -1 },
    { before: "a b c", after: "a c", added: -1 },
    { before: "a b c", after: "x a B c", added: -1 },
  ])("grownAtHead $before → $after", ({ before, after, added }) => {
    const words = (text: string) => (text === "" ? [] : text.split(" "));
    expect(grownAtHead(words(before), words(after))).toBe(added);
  });

  // Rows are objects, as records are: a changed row is a new object.
  type Row = { readonly id: string; readonly height: number };
  const row = (id: string, height: number): Row => ({ id, height });
  const a = row("a", 10);
  const b = row("b", 20);
  const c = row("c", 30);
  const d = row("d", 45);
  // Each step is a new list or a measured height; after each, the tops must be
  // the ones summed from scratch with the same heights.
  type Step = { readonly list: readonly Row[] } | { readonly measure: string; readonly height: number };
  const steps: Step[] = [
    { list: [a, b, c] },
    { list: [d, a, b, c] },
    { measure: "b", height: 25 },
    { list: [row("e", 5), row("f", 7), d, a, b, c] },
    { measure: "e", height: 50 },
    { measure: "c", height: 1 },
    // Pinning moves a row to the top; deleting takes one out; both sum again.
    { list: [c, a, b, d] },
    { list: [c, b, d] },
    { measure: "d", height: 45 },
    { list: [row("g", 12), c, b, d] },
    { list: [] },
    { list: [a] },
  ];

  it("answer every step as summing from scratch does", () => {
    const measured = new Map<Row, number>();
    const heightOf = (r: Row) => measured.get(r) ?? r.height;
    const offsets = new RowOffsets<Row>(heightOf);
    let list: readonly Row[] = [];
    for (const step of steps) {
      if ("list" in step) {
        list = step.list;
        offsets.update(list);
      } else {
        const index = list.findIndex((r) => r.id === step.measure);
        measured.set(list[index] as Row, step.height);
        offsets.resize(index, step.height);
      }
      expect(tops(offsets)).toEqual(tops(offsetsOf(list.map(heightOf))));
    }
  });

  it("a list grown at the head asks only the new rows for their heights", () => {
    const asked: string[] = [];
    const offsets = new RowOffsets<Row>((r) => (asked.push(r.id), r.height));
    offsets.update([a, b, c]);
    asked.length = 0;
    offsets.update([d, a, b, c]);
    expect(asked).toEqual(["d"]);
  });

  it("a height measured as it was estimated changes nothing", () => {
    const offsets = offsetsOf([10, 20]);
    expect(offsets.resize(1, 20)).toBe(false);
    expect(offsets.resize(5, 99)).toBe(false);
    expect(offsets.resize(0, 11)).toBe(true);
    expect(tops(offsets)).toEqual([0, 11, 31]);
  });
});
