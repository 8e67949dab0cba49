// Every name the host answers, with its arguments and result: the host
// commands and the platform operations the Client is permitted. The host's
// command table answers exactly these names; anything else is
// "unknown command: <name>".
import { hostBridge } from "./transport";

export interface ResizeWindowArgs {
  readonly width: number;
  readonly height: number;
  readonly resizable: boolean;
  readonly minWidth?: number | null;
  readonly minHeight?: number | null;
  /** A whole number ≥ 0; left out or null animates in 17 steps. */
  readonly durationMs?: number | null;
}

export interface HostCommands {
  download_file: { args: { readonly url: string; readonly fileName: string }; result: string };
  resize_window: { args: ResizeWindowArgs; result: null };
  save_begin: { args: { readonly fileName: string }; result: string };
  save_finish: { args: { readonly path: string }; result: string };
  save_abort: { args: { readonly path: string }; result: null };
  secret_get: { args: { readonly account: string }; result: string | null };
  secret_set: { args: { readonly account: string; readonly value: string }; result: null };
  secret_delete: { args: { readonly account: string }; result: null };
  viewer_key_get: { args: Record<string, never>; result: string | null };
  viewer_key_set: { args: { readonly value?: string | null }; result: null };
}

export type HostCommandName = keyof HostCommands;

export interface PhysicalSize {
  readonly width: number;
  readonly height: number;
}
export interface PhysicalPosition {
  readonly x: number;
  readonly y: number;
}
export interface WorkArea extends PhysicalSize, PhysicalPosition {}

/** The window an operation acts on: the caller's own when left out. */
interface OnWindow {
  readonly label?: string;
}
type NoArgs = Record<string, never>;

export interface PlatformOperations {
  "app.name": { args: NoArgs; result: string };
  "app.version": { args: NoArgs; result: string };
  "app.identifier": { args: NoArgs; result: string };
  "app.engine_version": { args: NoArgs; result: string };
  "window.labels": { args: NoArgs; result: string[] };
  "window.is_visible": { args: OnWindow; result: boolean };
  "window.is_minimized": { args: OnWindow; result: boolean };
  "window.is_maximized": { args: OnWindow; result: boolean };
  "window.is_focused": { args: OnWindow; result: boolean };
  "window.is_resizable": { args: OnWindow; result: boolean };
  "window.scale_factor": { args: OnWindow; result: number };
  "window.title": { args: OnWindow; result: string };
  "window.inner_size": { args: OnWindow; result: PhysicalSize };
  "window.outer_size": { args: OnWindow; result: PhysicalSize };
  "window.outer_position": { args: OnWindow; result: PhysicalPosition };
  "window.work_area": { args: OnWindow; result: WorkArea | null };
  "window.close": { args: OnWindow; result: null };
  "window.hide": { args: OnWindow; result: null };
  "window.minimize": { args: OnWindow; result: null };
  "window.unminimize": { args: OnWindow; result: null };
  "window.set_focus": { args: OnWindow; result: null };
  "window.start_dragging": { args: OnWindow; result: null };
  "window.toggle_maximize": { args: OnWindow; result: null };
  "window.set_title": { args: OnWindow & { readonly title: string }; result: null };
  "window.create_viewer": { args: { readonly title: string }; result: null };
  "clipboard.write_text": { args: { readonly text: string }; result: null };
  "opener.open_url": { args: { readonly url: string }; result: null };
  "opener.show_in_folder": { args: { readonly path: string }; result: null };
}

export type PlatformOperationName = keyof PlatformOperations;

/** The calls that take JSON arguments. */
export type HostCalls = HostCommands & PlatformOperations;
export type HostCallName = keyof HostCalls;

/** The calls that take raw bytes and request headers instead. */
export type RawCallName = "save_append" | "clipboard.write_image";

/**
 * Calls the host by name. Resolves with its result; rejects with the host's
 * error text (a string).
 */
export function call<K extends HostCallName>(name: K, args: HostCalls[K]["args"]): Promise<HostCalls[K]["result"]> {
  return hostBridge().invoke<HostCalls[K]["result"]>(name, args);
}

/** Sends raw bytes to a call that takes them, with request headers. */
export function callRaw(name: RawCallName, body: Uint8Array, headers: Readonly<Record<string, string>>): Promise<null> {
  return hostBridge().invokeRaw<null>(name, body, headers);
}
