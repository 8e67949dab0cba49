// The main window's own state as one pure model: an event and the state
// give the next state and what the window must do (copy a clip, hide, start
// a timer). The component only feeds events in and carries effects out, so
// every rule of selection, hold, dialogs and menus is testable without a DOM.
import type { Clip } from "../shared/clip";
import type { ClipFilter } from "./clip_list";
import { keyAction, type FocusPlace, type KeyPress } from "./key_map";

/** Enter held this long shows the bar; this long hides the window. A shorter press only copies. */
export const kHoldShowMs = 250;
export const kHoldHideMs = 2_000;
export const kCopiedMs = 1_200;
export const kSavedMs = 8_000;

export type Phase = "loading" | "locked" | "ready";
export type Dialog = "none" | "unlock" | "status" | "members" | "programs";

/**
 * Which row is selected. Until the user moves it the selection is the top
 * row, whatever clip that is, so a clip that arrives becomes the one Enter
 * copies. A row the user chose stays on its clip by id while rows come and
 * go around it; a filter change keeps the row's position.
 */
export type Selection =
  | { readonly kind: "top" }
  | { readonly kind: "row"; readonly index: number }
  | { readonly kind: "clip"; readonly id: string };

export interface SavedNotice {
  readonly name: string;
  readonly path: string;
}

export interface WindowState {
  readonly query: string;
  readonly filter: ClipFilter;
  readonly selection: Selection;
  readonly dialog: Dialog;
  readonly accountMenu: boolean;
  /** The clip whose Enter is being held (its timers run), and whether its bar shows yet. */
  readonly hold: { readonly id: string; readonly shown: boolean } | null;
  readonly copiedId: string | null;
  readonly saved: SavedNotice | null;
  readonly dismissedAnnouncement: string | null;
  readonly dragging: boolean;
  /** Counts the times the window was shown again: each one scrolls the list to its top. */
  readonly shownRound: number;
}

export const kInitialWindowState: WindowState = {
  query: "",
  filter: "all",
  selection: { kind: "top" },
  dialog: "none",
  accountMenu: false,
  hold: null,
  copiedId: null,
  saved: null,
  dismissedAnnouncement: null,
  dragging: false,
  shownRound: 0,
};

export type WindowTimer = "holdShow" | "holdDone" | "copied" | "saved";

/** The list as drawn when the event came: the filtered clips and the selected row's index. */
export interface DrawnList {
  readonly list: readonly Clip[];
  /** The selected row, or -1 for none. */
  readonly at: number;
}

export type WindowEvent =
  | ({
      readonly kind: "key";
      readonly press: KeyPress;
      readonly focus: FocusPlace;
      readonly textSelected: boolean;
      readonly isMac: boolean;
      /** A dialog the model does not own (an incoming pairing) is on top. */
      readonly foreignDialog: boolean;
    } & DrawnList)
  | { readonly kind: "keyUp"; readonly key: string }
  | { readonly kind: "focusLost" }
  | { readonly kind: "leave" }
  | { readonly kind: "shown" }
  | { readonly kind: "query"; readonly query: string }
  | ({ readonly kind: "filter"; readonly filter: ClipFilter } & DrawnList)
  | { readonly kind: "pick"; readonly id: string }
  | { readonly kind: "timer"; readonly timer: WindowTimer }
  | { readonly kind: "copied"; readonly id: string }
  | ({ readonly kind: "saved"; readonly id: string } & SavedNotice)
  | { readonly kind: "dismissAnnouncement"; readonly text: string }
  | { readonly kind: "openEncryption"; readonly phase: Phase }
  | { readonly kind: "openUnlock"; readonly phase: Phase }
  | { readonly kind: "openMembers"; readonly phase: Phase }
  | { readonly kind: "openPrograms" }
  | { readonly kind: "closeDialog" }
  | { readonly kind: "phase"; readonly phase: Phase }
  | { readonly kind: "toggleAccountMenu" }
  | { readonly kind: "closeAccountMenu" }
  | { readonly kind: "dragging"; readonly dragging: boolean };

export type WindowEffect =
  | { readonly kind: "copy" | "open" | "togglePin" | "remove"; readonly clip: Clip }
  | { readonly kind: "hide" | "focusSearch" | "leaveField" }
  | { readonly kind: "startTimer"; readonly timer: WindowTimer; readonly ms: number }
  | { readonly kind: "stopTimer"; readonly timer: WindowTimer };

export interface Step {
  readonly state: WindowState;
  readonly effects: readonly WindowEffect[];
  /** For a key: the browser's own action for it is suppressed. */
  readonly preventDefault: boolean;
}

const kNoEffects: readonly WindowEffect[] = [];

function clamp(index: number, length: number): number {
  return Math.max(0, Math.min(index, length - 1));
}

/**
 * The selected row's index in `list`, or -1 when the list is empty.
 * `lastDrawn` is where the selection was last drawn: a chosen clip that has
 * left the list (deleted, or filtered out) hands the selection to that row.
 */
export function selectedIndex(selection: Selection, list: readonly Clip[], lastDrawn: number): number {
  if (list.length === 0) return -1;
  switch (selection.kind) {
    case "top":
      return 0;
    case "row":
      return clamp(selection.index, list.length);
    case "clip": {
      const found = list.findIndex((clip) => clip.id === selection.id);
      return found >= 0 ? found : clamp(lastDrawn, list.length);
    }
  }
}

/** Whether the dialog can be drawn in this phase; one that cannot is not kept. */
function dialogFits(dialog: Dialog, phase: Phase): boolean {
  // Team members' identities and the excluded programs are shown whatever
  // this computer's key is doing.
  if (dialog === "none" || dialog === "members" || dialog === "programs") return true;
  return dialog === "unlock" ? phase === "locked" : phase === "ready";
}

const step = (state: WindowState, effects: readonly WindowEffect[] = kNoEffects, preventDefault = false): Step => ({
  state,
  effects,
  preventDefault,
});

function endHold(state: WindowState): Step {
  if (!state.hold) return step(state);
  return step({ ...state, hold: null }, [
    { kind: "stopTimer", timer: "holdShow" },
    { kind: "stopTimer", timer: "holdDone" },
  ]);
}

function withSelection(state: WindowState, selection: Selection): WindowState {
  const old = state.selection;
  if (old.kind === selection.kind) {
    if (old.kind === "top") return state;
    if (old.kind === "row" && old.index === (selection as { index: number }).index) return state;
    if (old.kind === "clip" && old.id === (selection as { id: string }).id) return state;
  }
  return { ...state, selection };
}

function onKey(state: WindowState, event: Extract<WindowEvent, { kind: "key" }>): Step {
  const held = event.press.key !== "Enter" ? endHold(state) : step(state);
  if (event.foreignDialog || state.dialog !== "none") return held;
  const clip = event.at >= 0 ? event.list[event.at] : undefined;
  const result = keyAction(
    {
      focus: event.focus,
      query: state.query,
      hasSelection: clip !== undefined,
      selectedHasFile: !!clip?.file,
      textSelected: event.textSelected,
      isMac: event.isMac,
    },
    event.press,
  );
  let next = held.state;
  const effects: WindowEffect[] = [...held.effects];
  const effect = result.effect;
  switch (effect.kind) {
    case "none":
      break;
    case "clearQuery":
      next = withSelection({ ...next, query: "" }, { kind: "top" });
      break;
    case "move": {
      const target = event.list[clamp(event.at + effect.delta, event.list.length)];
      if (target) next = withSelection(next, { kind: "clip", id: target.id });
      break;
    }
    case "copyAndHold":
      if (!clip) break;
      effects.push(
        { kind: "stopTimer", timer: "holdShow" },
        { kind: "stopTimer", timer: "holdDone" },
        { kind: "copy", clip },
        { kind: "startTimer", timer: "holdShow", ms: kHoldShowMs },
        { kind: "startTimer", timer: "holdDone", ms: kHoldHideMs },
      );
      next = { ...next, hold: { id: clip.id, shown: false } };
      break;
    case "togglePin":
    case "delete":
      if (!clip) break;
      // Acting on the highlighted clip makes it the user's choice: a pin
      // moves the clip and the highlight goes with it.
      next = withSelection(next, { kind: "clip", id: clip.id });
      effects.push({ kind: effect.kind === "delete" ? "remove" : "togglePin", clip });
      break;
    case "copy":
    case "open":
      if (clip) effects.push({ kind: effect.kind, clip });
      break;
    case "hide":
    case "focusSearch":
    case "leaveField":
      effects.push({ kind: effect.kind });
      break;
  }
  return step(next, effects, result.preventDefault);
}

function onTimer(state: WindowState, timer: WindowTimer): Step {
  switch (timer) {
    case "holdShow":
      return step(state.hold ? { ...state, hold: { id: state.hold.id, shown: true } } : state);
    case "holdDone": {
      const ended = endHold(state);
      return step(ended.state, [...ended.effects, { kind: "hide" }]);
    }
    case "copied":
      return step(state.copiedId === null ? state : { ...state, copiedId: null });
    case "saved":
      return step(state.saved === null ? state : { ...state, saved: null });
  }
}

function openDialog(state: WindowState, dialog: Dialog, phase: Phase): Step {
  // A dialog this phase cannot show is not kept for later: it would open by itself.
  if (!dialogFits(dialog, phase)) return step(state.accountMenu ? { ...state, accountMenu: false } : state);
  return step({ ...state, dialog, accountMenu: false });
}

export function windowStep(state: WindowState, event: WindowEvent): Step {
  switch (event.kind) {
    case "key":
      return onKey(state, event);
    case "keyUp":
      return event.key === "Enter" ? endHold(state) : step(state);
    case "focusLost":
    case "leave":
      return endHold(state);
    case "shown": {
      const ended = endHold(state);
      return step({ ...withSelection(ended.state, { kind: "top" }), shownRound: state.shownRound + 1 }, ended.effects);
    }
    case "query":
      if (event.query === state.query) return step(state);
      return step(withSelection({ ...state, query: event.query }, { kind: "top" }));
    case "filter": {
      if (event.filter === state.filter) return step(state);
      const selection: Selection =
        state.selection.kind === "top" ? state.selection : { kind: "row", index: Math.max(0, event.at) };
      return step(withSelection({ ...state, filter: event.filter }, selection));
    }
    case "pick":
      return step(withSelection(state, { kind: "clip", id: event.id }));
    case "timer":
      return onTimer(state, event.timer);
    case "copied":
      return step({ ...state, copiedId: event.id }, [{ kind: "startTimer", timer: "copied", ms: kCopiedMs }]);
    case "saved":
      return step({ ...state, copiedId: event.id, saved: { name: event.name, path: event.path } }, [
        { kind: "startTimer", timer: "copied", ms: kCopiedMs },
        { kind: "startTimer", timer: "saved", ms: kSavedMs },
      ]);
    case "dismissAnnouncement":
      return step({ ...state, dismissedAnnouncement: event.text });
    case "openEncryption":
      return openDialog(state, event.phase === "ready" ? "status" : "unlock", event.phase);
    case "openUnlock":
      return openDialog(state, "unlock", event.phase);
    case "openMembers":
      return openDialog(state, "members", event.phase);
    case "openPrograms":
      return openDialog(state, "programs", "loading");
    case "closeDialog":
      return step(state.dialog === "none" ? state : { ...state, dialog: "none" });
    case "phase":
      return step(dialogFits(state.dialog, event.phase) ? state : { ...state, dialog: "none" });
    case "toggleAccountMenu":
      return step({ ...state, accountMenu: !state.accountMenu });
    case "closeAccountMenu":
      return step(state.accountMenu ? { ...state, accountMenu: false } : state);
    case "dragging":
      return step(state.dragging === event.dragging ? state : { ...state, dragging: event.dragging });
  }
}
