// The host's side of capture: the watcher's gate, the tray's capture items
// and tooltip, and the program behind each reported copy.
import { call } from "./calls";
import { listen } from "./events";

/** The tray menu's capture items, by the ids the host sends. */
export const kTrayCaptureItems = ["pause-10-minutes", "pause-until-resumed", "resume"] as const;
export type TrayCaptureItem = (typeof kTrayCaptureItems)[number];

/** Tells the watcher what it may take: nothing while paused, nothing owned by an excluded program. */
export function setCaptureRules(paused: boolean, excluded: readonly string[]): Promise<void> {
  return call("clipboard.capture", { paused, excluded }).then(() => undefined);
}

export function setTrayTooltip(text: string): Promise<void> {
  return call("tray.set_tooltip", { text }).then(() => undefined);
}

/** Calls back for each capture item chosen in the tray menu; answers the unsubscribe. */
export function onTrayCaptureItem(handler: (item: TrayCaptureItem) => void): () => void {
  return listen<unknown>("tray-menu", (item) => {
    const known = kTrayCaptureItems.find((id) => id === item);
    if (known) handler(known);
  });
}

/**
 * Calls back with the program that owned the clipboard (null: unknown) just
 * before each `clipboard-text` it belongs to; answers the unsubscribe.
 */
export function onClipboardOwner(handler: (program: string | null) => void): () => void {
  return listen<unknown>("clipboard-owner", (program) => handler(typeof program === "string" ? program : null));
}
