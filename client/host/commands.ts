// The host commands by name, with their arguments and results.
import { call, callRaw, type HostCommandName, type HostCommands } from "./calls";

/**
 * Calls a host command. Resolves with its result; rejects with the host's
 * error text (a string).
 */
export function invoke<K extends HostCommandName>(
  command: K,
  args: HostCommands[K]["args"],
): Promise<HostCommands[K]["result"]> {
  return call(command, args);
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
  return callRaw(command, body, headers);
}

/** Appends one chunk to the save that save_begin answered `path` for. */
export function saveAppend(path: string, chunk: Uint8Array): Promise<null> {
  return invokeRaw("save_append", chunk, { "x-path": encodeXPath(path) });
}
