// A picture that zooms about the pointer, pans by dragging and glides on key
// and button changes. All geometry is in zoom.ts.
import "../components.css";
import type { JSX } from "preact";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { Icon, KeyCap } from "../shared/icons";
import {
  applyZoomKey,
  baseSize,
  clampZoom,
  doubleClick,
  fitted,
  panBy,
  pixelated,
  wheelScale,
  zoomAbout,
  zoomKey,
  zoomPercent,
  type Geometry,
  type ZoomKey,
  type ZoomState,
} from "./zoom";
import { kViewerTexts } from "./texts";

export const kGlideMs = 140;
const kHintMinWidth = 640;

export function ZoomableImage({ url }: { readonly url: string }): JSX.Element {
  const area = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ width: 0, height: 0 });
  const [natural, setNatural] = useState({ width: 0, height: 0 });
  const [zoom, setZoom] = useState<ZoomState>({ scale: 1, x: 0, y: 0 });
  const [glide, setGlide] = useState(false);
  const pan = useRef<{ pointer: number; x: number; y: number } | null>(null);
  const g: Geometry = {
    width: view.width,
    height: view.height,
    naturalWidth: natural.width,
    naturalHeight: natural.height,
  };
  const geometry = useRef(g);
  geometry.current = g;
  const zoomRef = useRef(zoom);
  zoomRef.current = zoom;

  useLayoutEffect(() => {
    const element = area.current;
    if (!element) return;
    const measure = () => setView({ width: element.clientWidth, height: element.clientHeight });
    measure();
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    observer?.observe(element);
    return () => observer?.disconnect();
  }, []);

  // Back to the fitted view whenever the view or the picture's size changes.
  const base = baseSize(g);
  useEffect(() => {
    setGlide(false);
    setZoom(fitted(geometry.current));
  }, [view.width, view.height, base.width, base.height]);

  const apply = (key: ZoomKey) => {
    setGlide(true);
    setZoom(applyZoomKey(geometry.current, zoomRef.current, key));
  };

  useEffect(() => {
    const keyDown = (event: KeyboardEvent) => {
      const key = zoomKey(event.key);
      if (!key || event.ctrlKey || event.metaKey || event.altKey) return;
      event.preventDefault();
      apply(key);
    };
    window.addEventListener("keydown", keyDown);
    return () => window.removeEventListener("keydown", keyDown);
  }, []);

  const point = (event: MouseEvent) => {
    const rect = area.current?.getBoundingClientRect();
    return { p: event.clientX - (rect?.left ?? 0), q: event.clientY - (rect?.top ?? 0) };
  };

  const wheel = (event: WheelEvent) => {
    event.preventDefault();
    const { p, q } = point(event);
    setGlide(false);
    setZoom((z) => zoomAbout(geometry.current, z, p, q, wheelScale(z, event.deltaY)));
  };
  const down = (event: PointerEvent) => {
    if (event.button !== 0) return;
    (event.currentTarget as Element).setPointerCapture?.(event.pointerId);
    pan.current = { pointer: event.pointerId, x: event.clientX, y: event.clientY };
  };
  const move = (event: PointerEvent) => {
    const last = pan.current;
    if (!last || last.pointer !== event.pointerId) return;
    pan.current = { pointer: last.pointer, x: event.clientX, y: event.clientY };
    setGlide(false);
    setZoom((z) => panBy(geometry.current, z, event.clientX - last.x, event.clientY - last.y));
  };
  const up = () => {
    pan.current = null;
  };
  const dbl = (event: MouseEvent) => {
    const { p, q } = point(event);
    setGlide(true);
    setZoom((z) => doubleClick(geometry.current, z, p, q));
  };

  const shown = clampZoom(g, zoom);
  const zoomed = shown.scale > 1.001;
  const cursor = zoomed ? (pan.current ? "grabbing" : "grab") : "zoom-in";
  return (
    <div
      ref={area}
      class="zoom-area"
      style={{ cursor }}
      onWheel={wheel}
      onPointerDown={down}
      onPointerMove={move}
      onPointerUp={up}
      onPointerCancel={up}
      onDblClick={dbl}
    >
      <img
        src={url}
        alt=""
        draggable={false}
        class={glide ? "zoom-image glide" : "zoom-image"}
        onLoad={(event) => {
          const img = event.currentTarget as HTMLImageElement;
          setNatural({ width: img.naturalWidth, height: img.naturalHeight });
        }}
        style={{
          width: `${base.width}px`,
          height: `${base.height}px`,
          transform: `translate(${shown.x}px, ${shown.y}px) scale(${shown.scale})`,
          imageRendering: pixelated(g, shown) ? "pixelated" : "auto",
          visibility: natural.width > 0 ? "visible" : "hidden",
          transitionDuration: glide ? `${kGlideMs}ms` : "0ms",
        }}
      />
      <div
        class="zoom-toolbar"
        onPointerDown={(event) => event.stopPropagation()}
        onDblClick={(event) => event.stopPropagation()}
      >
        <button
          class="icon-button"
          title={kViewerTexts.zoomOut}
          aria-label={kViewerTexts.zoomOut}
          onClick={() => apply("out")}
        >
          <Icon name="minus" size={13} />
        </button>
        <span class="zoom-percent">{zoomPercent(g, shown)}</span>
        <button
          class="icon-button"
          title={kViewerTexts.zoomIn}
          aria-label={kViewerTexts.zoomIn}
          onClick={() => apply("in")}
        >
          <Icon name="plus" size={13} />
        </button>
        <span class="toolbar-separator" />
        <button class="icon-button" title={kViewerTexts.fit} aria-label={kViewerTexts.fit} onClick={() => apply("fit")}>
          <Icon name="fit" size={13} />
        </button>
        <button class="text-button" title={kViewerTexts.actual} onClick={() => apply("actual")}>
          {kViewerTexts.actualLabel}
        </button>
      </div>
      {view.width >= kHintMinWidth && (
        <div class="zoom-hint">
          {kViewerTexts.hint}
          <KeyCap>esc</KeyCap>
          {kViewerTexts.hintClose}
        </div>
      )}
    </div>
  );
}
