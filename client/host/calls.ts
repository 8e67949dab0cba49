// Every name the host answers, with its arguments and result, in one map:
// the host commands and the platform operations the Client is permitted.
// The host's command table answers exactly these names; anything else is
// "unknown command: <name>".
import type { DesktopFacts } from "./desktop";
import { hostBridge } from "./transport";

/** A call that takes JSON arguments. */
interface Json<Args, Result> {
  readonly args: Args;
  readonly result: Result;
}
/** A call that takes raw bytes as its body and request headers. */
interface Raw<Headers, Result> {
  readonly headers: Headers;
  readonly result: Result;
}

export interface ResizeWindowArgs {
  readonly width: number;
  readonly height: number;
  readonly resizable: boolean;
  readonly minWidth?: number | null;
  readonly minHeight?: number | null;
  /** A whole number ≥ 0; left out or null animates in 17 steps. */
  readonly durationMs?: number | null;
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

type NoArgs = Record<string, never>;
/** An operation on a window: the caller's own when `label` is left out. */
type OnWindow<Result, Args = unknown> = Json<{ readonly label?: string } & Args, Result>;

/** Window states answered as true or false. */
type WindowFlag = "is_visible" | "is_minimized" | "is_maximized" | "is_focused" | "is_resizable";
/** Window actions without arguments; each answers null. */
export type WindowAction =
  "close" | "hide" | "minimize" | "unminimize" | "set_focus" | "start_dragging" | "toggle_maximize";

type WindowCalls = { [K in WindowFlag as `window.${K}`]: OnWindow<boolean> } & {
  [K in WindowAction as `window.${K}`]: OnWindow<null>;
};

export type HostCalls = WindowCalls & {
  /** `size`: the size the clip declares; a longer body is refused. */
  download_file: Json<{ readonly url: string; readonly fileName: string; readonly size: number }, string>;
  resize_window: Json<ResizeWindowArgs, null>;
  save_begin: Json<{ readonly fileName: string }, string>;
  /** The x-path header carries the save's path as a URI component. */
  save_append: Raw<{ readonly "x-path": string }, null>;
  save_finish: Json<{ readonly path: string }, string>;
  save_abort: Json<{ readonly path: string }, null>;
  secret_get: Json<{ readonly account: string }, string | null>;
  secret_set: Json<{ readonly account: string; readonly value: string }, null>;
  secret_delete: Json<{ readonly account: string }, null>;
  viewer_key_get: Json<NoArgs, string | null>;
  viewer_key_set: Json<{ readonly value?: string | null }, null>;
  /** The PNG bytes of the copied picture the `clipboard-picture` event named; once each. */
  clipboard_picture: Json<{ readonly id: number }, Blob>;

  "app.name": Json<NoArgs, string>;
  "app.version": Json<NoArgs, string>;
  "app.identifier": Json<NoArgs, string>;
  "app.engine_version": Json<NoArgs, string>;
  "app.desktop": Json<NoArgs, DesktopFacts>;
  /** Ends the program; the answer may never arrive. */
  "app.quit": Json<NoArgs, null>;

  "window.labels": Json<NoArgs, string[]>;
  "window.scale_factor": OnWindow<number>;
  "window.title": OnWindow<string>;
  "window.inner_size": OnWindow<PhysicalSize>;
  "window.outer_size": OnWindow<PhysicalSize>;
  "window.outer_position": OnWindow<PhysicalPosition>;
  "window.work_area": OnWindow<WorkArea | null>;
  "window.set_title": OnWindow<null, { readonly title: string }>;
  "window.create_viewer": Json<{ readonly title: string }, null>;

  "clipboard.write_text": Json<{ readonly text: string }, null>;
  /** 8-bit RGBA rows as the body; the size in decimal headers. */
  "clipboard.write_image": Raw<{ readonly "x-width": string; readonly "x-height": string }, null>;
  /** What the watcher may take: nothing while paused, nothing owned by an excluded program. */
  "clipboard.capture": Json<{ readonly paused: boolean; readonly excluded: readonly string[] }, null>;
  "tray.set_tooltip": Json<{ readonly text: string }, null>;
  "opener.open_url": Json<{ readonly url: string }, null>;
  "opener.show_in_folder": Json<{ readonly path: string }, null>;
};

export type HostCallName = keyof HostCalls;
/** The calls that take JSON arguments. */
export type JsonCallName = {
  [K in HostCallName]: HostCalls[K] extends Json<unknown, unknown> ? K : never;
}[HostCallName];
/** The calls that take raw bytes and request headers instead. */
export type RawCallName = Exclude<HostCallName, JsonCallName>;
/** The host commands: the names without a dot. */
export type HostCommandName = Exclude<JsonCallName, `${string}.${string}`>;

export type ArgsOf<K extends JsonCallName> = HostCalls[K] extends Json<infer A extends object, unknown> ? A : never;
export type HeadersOf<K extends RawCallName> =
  HostCalls[K] extends Raw<infer H extends Readonly<Record<string, string>>, unknown> ? H : never;
export type ResultOf<K extends HostCallName> = HostCalls[K]["result"];

/**
 * Calls the host by name. Resolves with its result; rejects with the host's
 * error text (a string).
 */
export function call<K extends JsonCallName>(name: K, args: ArgsOf<K>): Promise<ResultOf<K>> {
  return hostBridge().invoke<ResultOf<K>>(name, args);
}

/** Sends raw bytes to a call that takes them, with its request headers. */
export function callRaw<K extends RawCallName>(name: K, body: Uint8Array, headers: HeadersOf<K>): Promise<ResultOf<K>> {
  return hostBridge().invokeRaw<ResultOf<K>>(name, body, headers);
}
