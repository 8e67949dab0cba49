// The windows' state and the actions the Client may take on them. Showing,
// moving and sizing a window are not among them: sizes change through the
// resize_window command.
import { listen } from "./events";
import { hostBridge } from "./transport";

declare global {
  interface Window {
    __vemtraLabel?: string;
  }
}

/** The label the host gave this window: "main" or "viewer". */
export function currentWindowLabel(): string {
  return window.__vemtraLabel ?? "main";
}

export interface PhysicalSize {
  readonly width: number;
  readonly height: number;
}
export interface PhysicalPosition {
  readonly x: number;
  readonly y: number;
}
export interface WorkArea extends PhysicalSize, PhysicalPosition {}

export interface HostWindow {
  readonly label: string;
  isVisible(): Promise<boolean>;
  isMinimized(): Promise<boolean>;
  isMaximized(): Promise<boolean>;
  isFocused(): Promise<boolean>;
  isResizable(): Promise<boolean>;
  scaleFactor(): Promise<number>;
  innerSize(): Promise<PhysicalSize>;
  outerSize(): Promise<PhysicalSize>;
  outerPosition(): Promise<PhysicalPosition>;
  /** The work area of the window's monitor, or null when unknown. */
  workArea(): Promise<WorkArea | null>;
  title(): Promise<string>;
  /** Asks to close: the main window only hides, any other window closes. */
  close(): Promise<void>;
  hide(): Promise<void>;
  minimize(): Promise<void>;
  unminimize(): Promise<void>;
  setFocus(): Promise<void>;
  setTitle(title: string): Promise<void>;
  startDragging(): Promise<void>;
  toggleMaximize(): Promise<void>;
}

/** The window labelled `label` (the current one by default). */
export function getWindow(label: string = currentWindowLabel()): HostWindow {
  const target = { label };
  const op = <T>(name: string, extra: Readonly<Record<string, unknown>> = {}) =>
    hostBridge().invoke<T>(`window.${name}`, { ...target, ...extra });
  const act = (name: string, extra?: Readonly<Record<string, unknown>>) =>
    op<null>(name, extra).then(() => undefined);
  return {
    label,
    isVisible: () => op("is_visible"),
    isMinimized: () => op("is_minimized"),
    isMaximized: () => op("is_maximized"),
    isFocused: () => op("is_focused"),
    isResizable: () => op("is_resizable"),
    scaleFactor: () => op("scale_factor"),
    innerSize: () => op("inner_size"),
    outerSize: () => op("outer_size"),
    outerPosition: () => op("outer_position"),
    workArea: () => op("work_area"),
    title: () => op("title"),
    close: () => act("close"),
    hide: () => act("hide"),
    minimize: () => act("minimize"),
    unminimize: () => act("unminimize"),
    setFocus: () => act("set_focus"),
    setTitle: (title) => act("set_title", { title }),
    startDragging: () => act("start_dragging"),
    toggleMaximize: () => act("toggle_maximize"),
  };
}

/** The labels of the open windows. */
export function windowLabels(): Promise<string[]> {
  return hostBridge().invoke<string[]>("window.labels");
}

/**
 * Opens the viewer window (960 × 720, centred, frameless, resizable,
 * focused) with the document of this Client. Rejects when it already exists.
 */
export function createViewerWindow(title: string): Promise<void> {
  return hostBridge()
    .invoke<null>("window.create_viewer", { title })
    .then(() => undefined);
}

/** Calls `handler` whenever this window gains (true) or loses (false) focus. */
export function onFocusChanged(handler: (focused: boolean) => void): () => void {
  return listen<boolean>("window-focus", handler);
}
