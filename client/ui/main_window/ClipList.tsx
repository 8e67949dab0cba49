// The clip list, virtualised: only the rows near the viewport exist, so the
// number of clips does not set the cost of a key press or a sync. Row
// heights are estimated from the content and replaced by measured ones.
import type { JSX } from "preact";
import { useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { ClipRow, type ClipRowProps } from "../clip_row/ClipRow";
import { codePreview, kCodeLines } from "../clip_row/row_view";
import { scrollToShow } from "./selection";
import { RowOffsets, visibleRows } from "./virtual_window";
import type { Clip } from "../shared/clip";

const kOverscanPx = 400;
/** The window's height until the list has been measured. */
const kAssumedViewport = 600;

const measured = new WeakMap<Clip, number>();
const estimated = new WeakMap<Clip, number>();

/** A row's height before it has been drawn, from what it will show. */
export function estimateHeight(clip: Clip): number {
  const frame = 39;
  if (clip.file && clip.contentType === "image") return frame + 168;
  if (clip.file) return frame + 54;
  if (clip.contentType === "code") {
    const { lines, more } = codePreview(clip.content.slice(0, 4_000));
    return frame + 18 + Math.min(kCodeLines, lines.split("\n").length) * 16 + (more > 0 ? 16 : 0);
  }
  if (clip.contentType === "link") return frame + 20;
  const lines = Math.min(4, Math.max(1, Math.ceil(Math.min(clip.content.length, 400) / 52)));
  return frame + 2 + lines * 18;
}

/** The measured height, else the estimate, made once per record object. */
function heightOf(clip: Clip): number {
  const known = measured.get(clip) ?? estimated.get(clip);
  if (known !== undefined) return known;
  const guess = estimateHeight(clip);
  estimated.set(clip, guess);
  return guess;
}

export type RowShared = Omit<ClipRowProps, "clip" | "selected" | "copied" | "holding" | "excludeProgram">;

/** The clip whose program may be excluded from its row, and that program. */
export interface ExcludableClip {
  readonly id: string;
  readonly program: string;
}

export interface ClipListProps {
  readonly clips: readonly Clip[];
  readonly selectedId: string | null;
  readonly copiedId: string | null;
  readonly holdingId: string | null;
  /** Changes each time the window is shown again: the list goes back to its top. */
  readonly shownRound: number;
  readonly excludable: ExcludableClip | null;
  readonly row: RowShared;
}

export function ClipList({
  clips,
  selectedId,
  copiedId,
  holdingId,
  shownRound,
  excludable,
  row,
}: ClipListProps): JSX.Element {
  const scroller = useRef<HTMLDivElement>(null);
  // Where the list is scrolled to, as drawn; a scroll by the user renders again.
  const scrollTop = useRef(0);
  const [, setScrollRound] = useState(0);
  const [viewport, setViewport] = useState(kAssumedViewport);
  // A render after measured heights moved rows.
  const [, setMeasureRound] = useState(0);
  const offsets = useMemo(() => new RowOffsets<Clip>(heightOf), []);
  offsets.update(clips);

  // A new selection is scrolled into view in the same render that draws it,
  // so the rows it brings in come with it and the list is laid out once.
  const shownSelection = useRef<string | null>(null);
  const scrollTo = useRef<number | null>(null);
  const drawnRound = useRef(shownRound);
  if (shownRound !== drawnRound.current) {
    drawnRound.current = shownRound;
    scrollTop.current = 0;
    scrollTo.current = 0;
  }
  if (selectedId !== shownSelection.current) {
    shownSelection.current = selectedId;
    // Looked up only when the selection moves: a sync pass keeps it.
    const selectedIndex = selectedId === null ? -1 : clips.findIndex((clip) => clip.id === selectedId);
    if (selectedIndex >= 0) {
      const top = offsets.top(selectedIndex);
      const next = scrollToShow(scrollTop.current, viewport, top, offsets.top(selectedIndex + 1) - top);
      if (next !== scrollTop.current) {
        scrollTop.current = next;
        scrollTo.current = next;
      }
    }
  }
  const { first, last } = visibleRows(offsets, scrollTop.current, viewport, kOverscanPx);
  /** The width rows were measured at; another width wraps their text anew. */
  const measuredWidth = useRef(0);

  // Reading a height lays the page out, so only rows not measured yet (new
  // records, or records replaced by a changed one) are read, and the list's
  // box only when it is resized.
  const unmeasured = useRef(false);
  unmeasured.current = false;
  for (let i = first; i <= last && i < clips.length; i++) {
    if (!measured.has(clips[i] as Clip)) unmeasured.current = true;
  }
  const measureRows = (all: boolean) => {
    const element = scroller.current;
    if (!element) return;
    let changed = false;
    const drawn = new Map<string, number>();
    for (let i = first; i <= last && i < clips.length; i++) drawn.set((clips[i] as Clip).id, i);
    for (const slot of Array.from(element.querySelectorAll<HTMLElement>(".list-slot"))) {
      const index = drawn.get((slot.firstElementChild as HTMLElement | null)?.dataset.clipId ?? "") ?? -1;
      const clip = clips[index];
      if (!clip || (!all && measured.has(clip))) continue;
      const height = slot.offsetHeight;
      if (height > 0 && measured.get(clip) !== height) {
        measured.set(clip, height);
        changed = offsets.resize(index, height) || changed;
      }
    }
    if (changed) setMeasureRound((n) => n + 1);
  };
  const latest = useRef(measureRows);
  latest.current = measureRows;

  useLayoutEffect(() => {
    if (unmeasured.current) measureRows(false);
  });

  // The list's box changes with the window, a banner or the composer's
  // rows; a new width or a loaded typeface wraps texts anew.
  useLayoutEffect(() => {
    const element = scroller.current;
    if (!element) return;
    const fit = () => {
      if (element.clientHeight > 0) setViewport(element.clientHeight);
      if (element.clientWidth !== measuredWidth.current) {
        measuredWidth.current = element.clientWidth;
        latest.current(true);
      }
    };
    const typefaces = () => latest.current(true);
    fit();
    // Without an observer of boxes, the window's own resizing is what is seen.
    const observer = typeof ResizeObserver === "undefined" ? undefined : new ResizeObserver(fit);
    if (observer) observer.observe(element);
    else window.addEventListener("resize", fit);
    document.fonts?.addEventListener("loadingdone", typefaces);
    return () => {
      observer?.disconnect();
      window.removeEventListener("resize", fit);
      document.fonts?.removeEventListener("loadingdone", typefaces);
    };
  }, []);

  useLayoutEffect(() => {
    const element = scroller.current;
    if (element && scrollTo.current !== null) element.scrollTop = scrollTo.current;
    scrollTo.current = null;
  });

  const rows: JSX.Element[] = [];
  for (let i = first; i <= last && i < clips.length; i++) {
    const clip = clips[i] as Clip;
    rows.push(
      // Placed from the list's end: a clip put in front moves no other slot's style.
      <div key={clip.id} class="list-slot" style={{ bottom: `${offsets.top(clips.length) - offsets.top(i + 1)}px` }}>
        <ClipRow
          {...row}
          clip={clip}
          selected={clip.id === selectedId}
          copied={clip.id === copiedId}
          holding={clip.id === holdingId}
          excludeProgram={clip.id === excludable?.id ? excludable.program : undefined}
        />
      </div>,
    );
  }
  return (
    <div
      ref={scroller}
      class="clip-list"
      role="listbox"
      aria-activedescendant={undefined}
      onScroll={(event) => {
        const top = (event.currentTarget as HTMLElement).scrollTop;
        if (top === scrollTop.current) return;
        scrollTop.current = top;
        setScrollRound((n) => n + 1);
      }}
    >
      <div class="list-space" style={{ height: `${offsets.top(clips.length)}px` }}>
        {rows}
      </div>
    </div>
  );
}
