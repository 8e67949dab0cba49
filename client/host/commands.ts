// The host commands by name, with their arguments and results.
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

/**
 * Calls a host command. Resolves with its result; rejects with the host's
 * error text (a string).
 */
export function invoke<K extends HostCommandName>(
  command: K,
  args: HostCommands[K]["args"],
): Promise<HostCommands[K]["result"]> {
  return hostBridge().invoke<HostCommands[K]["result"]>(command, args);
}

/** The header value that carries a save's path: the path as a URI component. */
export function encodeXPath(path: string): string {
  return encodeURIComponent(path);
}

/**
 * Sends raw bytes to a host command that takes them (save_append), with
 * request headers.
 */
export function invokeRaw(
  command: "save_append",
  body: Uint8Array,
  headers: Readonly<Record<string, string>>,
): Promise<null> {
  return hostBridge().invokeRaw<null>(command, body, headers);
}

/** Appends one chunk to the save that save_begin answered `path` for. */
export function saveAppend(path: string, chunk: Uint8Array): Promise<null> {
  return invokeRaw("save_append", chunk, { "x-path": encodeXPath(path) });
}
