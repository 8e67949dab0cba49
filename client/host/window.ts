// The windows' state and the actions the Client may take on them. Showing,
// moving and sizing a window are not among them: sizes change through the
// resize_window command.
import { call, type PhysicalPosition, type PhysicalSize, type WindowAction, type WorkArea } from "./calls";
import { listen } from "./events";

declare global {
  interface Window {
    __vemtraLabel?: string;
  }
}

/** The label the host gave this window: "main" or "viewer". */
export function currentWindowLabel(): string {
  return window.__vemtraLabel ?? "main";
}

export type { PhysicalPosition, PhysicalSize, WorkArea };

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
  const act = (name: `window.${WindowAction}`) => call(name, target).then(() => undefined);
  return {
    label,
    isVisible: () => call("window.is_visible", target),
    isMinimized: () => call("window.is_minimized", target),
    isMaximized: () => call("window.is_maximized", target),
    isFocused: () => call("window.is_focused", target),
    isResizable: () => call("window.is_resizable", target),
    scaleFactor: () => call("window.scale_factor", target),
    innerSize: () => call("window.inner_size", target),
    outerSize: () => call("window.outer_size", target),
    outerPosition: () => call("window.outer_position", target),
    workArea: () => call("window.work_area", target),
    title: () => call("window.title", target),
    close: () => act("window.close"),
    hide: () => act("window.hide"),
    minimize: () => act("window.minimize"),
    unminimize: () => act("window.unminimize"),
    setFocus: () => act("window.set_focus"),
    setTitle: (title) => call("window.set_title", { ...target, title }).then(() => undefined),
    startDragging: () => act("window.start_dragging"),
    toggleMaximize: () => act("window.toggle_maximize"),
  };
}

/** The labels of the open windows. */
export function windowLabels(): Promise<string[]> {
  return call("window.labels", {});
}

/**
 * Opens the viewer window (960 × 720, centred, frameless, resizable,
 * focused) with the document of this Client. Rejects when it already exists.
 */
export function createViewerWindow(title: string): Promise<void> {
  return call("window.create_viewer", { title }).then(() => undefined);
}

/** Calls `handler` whenever this window gains (true) or loses (false) focus. */
export function onFocusChanged(handler: (focused: boolean) => void): () => void {
  return listen<boolean>("window-focus", handler);
}
