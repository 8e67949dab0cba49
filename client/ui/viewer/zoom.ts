// The zoomable picture's geometry: pure, so every rule of fitting, clamping
// and zooming about a point is checked without a window.

export interface ZoomState {
  readonly scale: number;
  readonly x: number;
  readonly y: number;
}

export interface Geometry {
  /** The view. */
  readonly width: number;
  readonly height: number;
  /** The picture's natural size; 0 before it has loaded. */
  readonly naturalWidth: number;
  readonly naturalHeight: number;
}

export const kMaxScale = 20;
export const kStep = 1.25;

/** The factor that fits the picture in the view without enlarging it. */
export function fitFactor(g: Geometry): number {
  if (g.naturalWidth <= 0 || g.naturalHeight <= 0 || g.width <= 0) return 1;
  return Math.min(g.width / g.naturalWidth, g.height / g.naturalHeight, 1);
}

export function baseSize(g: Geometry): { readonly width: number; readonly height: number } {
  const fit = fitFactor(g);
  return { width: g.naturalWidth * fit, height: g.naturalHeight * fit };
}

export function fitted(g: Geometry): ZoomState {
  const base = baseSize(g);
  return { scale: 1, x: (g.width - base.width) / 2, y: (g.height - base.height) / 2 };
}

function clampAxis(view: number, shown: number, at: number): number {
  return shown <= view ? (view - shown) / 2 : Math.min(0, Math.max(view - shown, at));
}

export function clampZoom(g: Geometry, z: ZoomState): ZoomState {
  const base = baseSize(g);
  return {
    scale: z.scale,
    x: clampAxis(g.width, base.width * z.scale, z.x),
    y: clampAxis(g.height, base.height * z.scale, z.y),
  };
}

/** Zooms so that the picture point under (p, q) stays under it. */
export function zoomAbout(g: Geometry, z: ZoomState, p: number, q: number, newScale: number): ZoomState {
  const scale = Math.min(kMaxScale, Math.max(1, newScale));
  const k = scale / z.scale;
  return clampZoom(g, { scale, x: p - (p - z.x) * k, y: q - (q - z.y) * k });
}

export function zoomAboutCentre(g: Geometry, z: ZoomState, newScale: number): ZoomState {
  return zoomAbout(g, z, g.width / 2, g.height / 2, newScale);
}

export function wheelScale(z: ZoomState, deltaY: number): number {
  return z.scale * Math.exp(-0.0015 * deltaY);
}

export function panBy(g: Geometry, z: ZoomState, dx: number, dy: number): ZoomState {
  return clampZoom(g, { scale: z.scale, x: z.x + dx, y: z.y + dy });
}

/** Double click: back to fitted when zoomed, else to max(actual size, 2.5×). */
export function doubleClick(g: Geometry, z: ZoomState, p: number, q: number): ZoomState {
  if (z.scale > 1.001) return fitted(g);
  return zoomAbout(g, z, p, q, Math.max(1 / fitFactor(g), 2.5));
}

/** The zoom as a percentage of the natural size, as the toolbar shows it. */
export function zoomPercent(g: Geometry, z: ZoomState): string {
  return `${Math.round(z.scale * fitFactor(g) * 100)}%`;
}

/** More than two screen pixels per picture pixel: draw it sharp. */
export function pixelated(g: Geometry, z: ZoomState): boolean {
  return z.scale * fitFactor(g) > 2;
}

export type ZoomKey = "in" | "out" | "fit" | "actual";

export function zoomKey(key: string): ZoomKey | undefined {
  if (key === "+" || key === "=") return "in";
  if (key === "-") return "out";
  if (key === "0") return "fit";
  if (key === "1") return "actual";
  return undefined;
}

export function applyZoomKey(g: Geometry, z: ZoomState, key: ZoomKey): ZoomState {
  switch (key) {
    case "in":
      return zoomAboutCentre(g, z, z.scale * kStep);
    case "out":
      return zoomAboutCentre(g, z, z.scale / kStep);
    case "fit":
      return fitted(g);
    case "actual":
      return zoomAboutCentre(g, z, 1 / fitFactor(g));
  }
}
