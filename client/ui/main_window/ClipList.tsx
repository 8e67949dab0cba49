// The clip list, virtualised: only the rows near the viewport exist, so the
// number of clips does not set the cost of a key press or a sync. Row
// heights are estimated from the content and replaced by measured ones.
import type { JSX } from "preact";
import { useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { ClipRow, type ClipRowProps } from "../clip_row/ClipRow";
import { codePreview, kCodeLines } from "../clip_row/row_view";
import type { Clip } from "./ports";
import { scrollToShow } from "./selection";
import { rowOffsets, visibleRows } from "./virtual_window";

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

export type RowShared = Omit<ClipRowProps, "clip" | "selected" | "copied" | "holding">;

export interface ClipListProps {
  readonly clips: readonly Clip[];
  readonly selectedId: string | null;
  readonly copiedId: string | null;
  readonly holdingId: string | null;
  readonly row: RowShared;
}

export function ClipList({ clips, selectedId, copiedId, holdingId, row }: ClipListProps): JSX.Element {
  const scroller = useRef<HTMLDivElement>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [viewport, setViewport] = useState(kAssumedViewport);
  const [measureRound, setMeasureRound] = useState(0);

  // measureRound: measured heights changed.
  const offsets = useMemo(() => rowOffsets(clips, heightOf), [clips, measureRound]);
  const { first, last } = visibleRows(offsets, scrollTop, viewport, kOverscanPx);

  useLayoutEffect(() => {
    const element = scroller.current;
    if (!element) return;
    let changed = false;
    for (const child of Array.from(element.querySelectorAll<HTMLElement>("[data-row]"))) {
      const clip = clips[Number(child.dataset.row)];
      const height = child.offsetHeight;
      if (clip && height > 0 && measured.get(clip) !== height) {
        measured.set(clip, height);
        changed = true;
      }
    }
    if (changed) setMeasureRound((n) => n + 1);
    if (element.clientHeight > 0 && element.clientHeight !== viewport) setViewport(element.clientHeight);
  });

  const selectedIndex = selectedId === null ? -1 : clips.findIndex((clip) => clip.id === selectedId);
  useLayoutEffect(() => {
    const element = scroller.current;
    if (!element || selectedIndex < 0) return;
    const top = offsets[selectedIndex] ?? 0;
    const height = (offsets[selectedIndex + 1] ?? top) - top;
    const next = scrollToShow(element.scrollTop, element.clientHeight || viewport, top, height);
    if (next !== element.scrollTop) {
      element.scrollTop = next;
      setScrollTop(next);
    }
    // Only when the selected clip changes, as the user moves.
  }, [selectedId]);

  const rows: JSX.Element[] = [];
  for (let i = first; i <= last && i < clips.length; i++) {
    const clip = clips[i] as Clip;
    rows.push(
      <div key={clip.id} data-row={i} class="list-slot" style={{ top: `${offsets[i] ?? 0}px` }}>
        <ClipRow
          {...row}
          clip={clip}
          selected={clip.id === selectedId}
          copied={clip.id === copiedId}
          holding={clip.id === holdingId}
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
      onScroll={(event) => setScrollTop((event.currentTarget as HTMLElement).scrollTop)}
    >
      <div class="list-space" style={{ height: `${offsets[clips.length] ?? 0}px` }}>
        {rows}
      </div>
    </div>
  );
}
