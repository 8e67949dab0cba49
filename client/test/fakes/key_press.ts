import type { KeyPress } from "../../ui/main_window/key_map";

/** A key press as the window sees it: no modifier, no repeat, unless given. */
export function keyPress(key: string, extra: Partial<KeyPress> = {}): KeyPress {
  return { key, ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, repeat: false, ...extra };
}
