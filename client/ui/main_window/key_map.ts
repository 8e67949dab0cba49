// The main window's key map as a pure function of what the window shows and
// the key pressed; the window applies the answer. The first matching row of
// the table in keyAction wins, as a user reading the hints would expect.

/**
 * Where the keyboard focus is: nowhere in particular, the search field,
 * another text field, or a control such as a button, whose own Enter and
 * Space press it (a keyboard user could not reach the buttons otherwise).
 */
export type FocusPlace = "none" | "search" | "field" | "control";

export interface KeyState {
  readonly focus: FocusPlace;
  readonly query: string;
  readonly hasSelection: boolean;
  readonly selectedHasFile: boolean;
  /** Text is selected somewhere in the window (Modifier+C then copies it). */
  readonly textSelected: boolean;
  readonly isMac: boolean;
}

export interface KeyPress {
  readonly key: string;
  readonly ctrlKey: boolean;
  readonly metaKey: boolean;
  readonly shiftKey: boolean;
  readonly altKey: boolean;
  readonly repeat: boolean;
}

export type KeyEffect =
  | { readonly kind: "none" }
  | { readonly kind: "togglePin" }
  | { readonly kind: "clearQuery" }
  | { readonly kind: "leaveField" }
  | { readonly kind: "hide" }
  | { readonly kind: "move"; readonly delta: 1 | -1 }
  | { readonly kind: "copyAndHold" }
  | { readonly kind: "open" }
  | { readonly kind: "focusSearch" }
  | { readonly kind: "copy" }
  | { readonly kind: "delete" };

export interface KeyResult {
  /** Any key but Enter first ends a hold in progress. */
  readonly endHold: boolean;
  readonly preventDefault: boolean;
  readonly effect: KeyEffect;
}

const none: KeyEffect = { kind: "none" };

export function keyAction(state: KeyState, press: KeyPress): KeyResult {
  const endHold = press.key !== "Enter";
  const act = (effect: KeyEffect, preventDefault = true): KeyResult => ({ endHold, preventDefault, effect });
  const modifier = state.isMac ? press.metaKey : press.ctrlKey;
  const inField = state.focus === "search" || state.focus === "field";
  const key = press.key;
  if (state.focus === "control" && (key === "Enter" || key === " ")) return act(none, false);

  if (modifier && (key === "p" || key === "P")) {
    return act(state.hasSelection && !inField ? { kind: "togglePin" } : none);
  }
  if (key === "Escape") {
    if (state.focus === "search" && state.query !== "") return act({ kind: "clearQuery" });
    if (inField) return act({ kind: "leaveField" });
    if (state.query !== "") return act({ kind: "clearQuery" });
    return act({ kind: "hide" });
  }
  if (key === "ArrowDown" || key === "ArrowUp") {
    if (state.focus === "field") return act(none, false);
    return act({ kind: "move", delta: key === "ArrowDown" ? 1 : -1 });
  }
  if (key === "Enter" && state.focus !== "field") {
    if (press.repeat || !state.hasSelection) return act(none);
    return act({ kind: "copyAndHold" });
  }
  if (inField) return act(none, false);
  if (key === " " && state.selectedHasFile) return act({ kind: "open" });
  if (key === "/") return act({ kind: "focusSearch" });
  if (modifier && (key === "c" || key === "C") && !state.textSelected) {
    return state.hasSelection ? act({ kind: "copy" }) : act(none, false);
  }
  if (key === "Delete" || (state.isMac && key === "Backspace")) {
    return state.hasSelection ? act({ kind: "delete" }) : act(none, false);
  }
  if (!modifier && !press.altKey && (key === "j" || key === "k")) {
    return act({ kind: "move", delta: key === "j" ? 1 : -1 }, false);
  }
  return act(none, false);
}
