// The viewer's one load state, from the record handed over to what the body
// shows. Pure.
import type { HandoverRecord } from "./handover";

/**
 * `empty`: no record, or no stored session. `loading`: the record is known,
 * its session or file not yet. `shown`: the file is at `url`, or `url` is null
 * for a file the viewer draws as a card. `failed`: loading ended in `error`.
 * `client` is null until the session has been read.
 */
export type ViewerLoad<S> =
  | { readonly state: "empty" }
  | { readonly state: "loading"; readonly record: HandoverRecord; readonly client: S | null }
  | { readonly state: "shown"; readonly record: HandoverRecord; readonly client: S; readonly url: string | null }
  | { readonly state: "failed"; readonly record: HandoverRecord; readonly client: S; readonly error: string };

export const kEmpty = { state: "empty" } as const;

/** The record being shown, whatever stage its load is at. */
export function recordOf<S>(load: ViewerLoad<S>): HandoverRecord | null {
  return load.state === "empty" ? null : load.record;
}

/** The service client once the session has been read. */
export function clientOf<S>(load: ViewerLoad<S>): S | null {
  return load.state === "empty" ? null : load.client;
}
