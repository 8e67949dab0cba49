// The host commands by name, with their arguments and results.
import { call, callRaw, type ArgsOf, type HostCommandName, type ResultOf } from "./calls";

/**
 * Calls a host command. Resolves with its result; rejects with the host's
 * error text (a string).
 */
export function invoke<K extends HostCommandName>(command: K, args: ArgsOf<K>): Promise<ResultOf<K>> {
  return call(command, args);
}

/** The header value that carries a save's path: the path as a URI component. */
export function encodeXPath(path: string): string {
  return encodeURIComponent(path);
}

/** Appends one chunk to the save that save_begin answered `path` for. */
export function saveAppend(path: string, chunk: Uint8Array): Promise<null> {
  return callRaw("save_append", chunk, { "x-path": encodeXPath(path) });
}
