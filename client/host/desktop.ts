// What the host has learnt about the desktop around it: whether a tray shows
// its icon (without one, "Quit" is out of reach and the Client offers its
// own), whether the global shortcut works and whether the clipboard tells
// which program made a copy. Each is null until the desktop has answered
// the host.
import { type ReadableStore, Store } from "../base";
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
export type DesktopStore = ReadableStore<DesktopFacts>;

class Desktop extends Store<DesktopFacts> {
  #heard = false;

  constructor() {
    super(kUnknownDesktop);
    listen<DesktopFacts>("desktop-changed", (facts) => this.#replace(facts));
    // An event that overtook the answer is newer than it.
    void call("app.desktop", {}).then(
      (answer) => this.#heard || this.#replace(answer),
      () => undefined,
    );
  }

  #replace(next: DesktopFacts): void {
    this.#heard = true;
    this.set(next);
  }
}

export function desktopStore(): DesktopStore {
  return new Desktop();
}

/** Ends the program, as the tray's "Quit" does. */
export function quitApp(): Promise<void> {
  return call("app.quit", {}).then(() => undefined);
}
