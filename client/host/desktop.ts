// What the host has learnt about the desktop around it: whether a tray shows
// its icon (without one, "Quit" is out of reach and the Client offers its
// own), whether the global shortcut works and whether the clipboard tells
// which program made a copy. Each is null until the desktop has answered
// the host.
import { call } from "./calls";
import { listen } from "./events";

export interface DesktopFacts {
  readonly trayShown: boolean | null;
  readonly shortcutWorks: boolean | null;
  /** Whether programs can be excluded from capture here. */
  readonly clipboardOwners: boolean | null;
}

export const kUnknownDesktop: DesktopFacts = { trayShown: null, shortcutWorks: null, clipboardOwners: null };

/** The facts as a store: asked once, then replaced at every "desktop-changed". */
export interface DesktopStore {
  getSnapshot(): DesktopFacts;
  subscribe(listener: () => void): () => void;
}

export function desktopStore(): DesktopStore {
  let facts = kUnknownDesktop;
  let heard = false;
  const listeners = new Set<() => void>();
  const replace = (next: DesktopFacts) => {
    heard = true;
    facts = next;
    for (const listener of [...listeners]) listener();
  };
  listen<DesktopFacts>("desktop-changed", replace);
  // An event that overtook the answer is newer than it.
  void call("app.desktop", {}).then(
    (answer) => heard || replace(answer),
    () => undefined,
  );
  return {
    getSnapshot: () => facts,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

/** Ends the program, as the tray's "Quit" does. */
export function quitApp(): Promise<void> {
  return call("app.quit", {}).then(() => undefined);
}
