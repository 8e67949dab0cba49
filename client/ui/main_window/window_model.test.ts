import { keyPress } from "../../test/fakes/key_press";
import { describe, expect, it } from "vitest";
import { makeClipRecord } from "../../service/testing";
import type { Clip } from "../shared/clip";
import type { KeyPress } from "./key_map";
import {
  kInitialWindowState,
  selectedIndex,
  windowStep,
  type Phase,
  type WindowEvent,
  type WindowState,
} from "./window_model";

const clip = (id: string, extra: Partial<Clip> = {}): Clip => ({ ...makeClipRecord({ id }), ...extra });
const list = (ids: string): Clip[] => (ids === "" ? [] : ids.split(" ").map((id) => clip(id)));
const press = keyPress;

/** Runs events through the model; each key event is given the list as it would be drawn then. */
function run(events: readonly (WindowEvent | ((drawn: { list: Clip[]; at: number }) => WindowEvent))[], ids: string) {
  let state: WindowState = kInitialWindowState;
  let clips = list(ids);
  let lastDrawn = 0;
  const effects: string[] = [];
  const drawn = () => {
    const at = selectedIndex(state.selection, clips, lastDrawn);
    lastDrawn = Math.max(0, at);
    return { list: clips, at };
  };
  for (const item of events) {
    const event = typeof item === "function" ? item(drawn()) : item;
    const result = windowStep(state, event);
    state = result.state;
    for (const e of result.effects) effects.push("clip" in e ? `${e.kind} ${e.clip.id}` : e.kind);
    drawn();
  }
  return {
    state,
    effects,
    selected: () => drawn().list[drawn().at]?.id ?? null,
    setList: (next: string) => {
      clips = list(next);
    },
  };
}

const key =
  (k: string, extra: Partial<KeyPress> = {}, focus: "none" | "search" | "field" | "control" = "none") =>
  (drawn: { list: Clip[]; at: number }): WindowEvent => ({
    kind: "key",
    press: press(k, extra),
    focus,
    textSelected: false,
    isMac: false,
    foreignDialog: false,
    ...drawn,
  });

describe("the selection follows the top until the user moves it", () => {
  // Each row: the list, what the user did, the list after, and the clip Enter copies then.
  it.each([
    // A clip arriving above an untouched selection is the one Enter copies.
    { before: "a b c", moves: [], after: "new a b c", want: "new" },
    // Arrows and J/K make a choice that stays on its clip as clips arrive.
    { before: "a b c", moves: ["ArrowDown"], after: "new a b c", want: "b" },
    { before: "a b c", moves: ["j", "j", "k"], after: "x y a b c", want: "b" },
    // A chosen clip moved to the top (pinned) keeps the highlight.
    { before: "a b c", moves: ["ArrowDown", "ArrowDown"], after: "c a b", want: "c" },
    // A chosen clip deleted: the row where it was drawn, clamped.
    { before: "a b c", moves: ["ArrowDown", "ArrowDown"], after: "a b", want: "b" },
    { before: "a b c", moves: ["ArrowDown"], after: "a c", want: "c" },
    // Arrows stop at the ends.
    { before: "a b", moves: ["ArrowUp"], after: "a b", want: "a" },
    { before: "a b", moves: ["j", "j", "j"], after: "a b", want: "b" },
  ])("$before, $moves, then $after: Enter copies $want", ({ before, moves, after, want }) => {
    const model = run(
      moves.map((m) => key(m)),
      before,
    );
    model.setList(after);
    expect(model.selected()).toBe(want);
  });

  it("a click on a row chooses its clip", () => {
    const model = run([{ kind: "pick", id: "b" }], "a b c");
    model.setList("new a b c");
    expect(model.selected()).toBe("b");
  });

  it.each([
    // Shown again after being hidden: back to the top, and the list scrolls up.
    { event: { kind: "shown" } as const, want: "new", round: 1 },
    // A new query starts at the top too.
    { event: { kind: "query", query: "x" } as const, want: "new", round: 0 },
  ])("after $event.kind the selection is the top again", ({ event, want, round }) => {
    const model = run([key("ArrowDown"), key("ArrowDown"), event], "a b c");
    model.setList("new a b c");
    expect(model.selected()).toBe(want);
    expect(model.state.shownRound).toBe(round);
  });

  it("a filter change keeps the row's position, clamped to the new list", () => {
    const model = run([key("j"), key("j"), (d) => ({ kind: "filter", filter: "mine", ...d })], "a b c d");
    model.setList("x y z w");
    expect(model.selected()).toBe("z");
    model.setList("x");
    expect(model.selected()).toBe("x");
    // Untouched, a filter change leaves the selection on the top.
    const top = run([(d) => ({ kind: "filter", filter: "mine", ...d })], "a b");
    top.setList("new a b");
    expect(top.selected()).toBe("new");
  });

  it("keys act on the selected clip; an empty list has none", () => {
    const model = run([key("j"), key("p", { ctrlKey: true }), key("Delete"), key("c", { ctrlKey: true })], "a b");
    expect(model.effects).toEqual(["togglePin b", "remove b", "copy b"]);
    expect(run([key("Enter"), key("Delete")], "").effects).toEqual([]);
  });
});

describe("hold to copy and hide", () => {
  const enter = key("Enter");
  it.each([
    // A short press copies and starts the two timers; releasing stops them.
    {
      events: [enter, { kind: "keyUp", key: "Enter" }],
      effects: "stopTimer stopTimer copy a startTimer startTimer stopTimer stopTimer",
      holding: null,
    },
    // The bar shows at the first timer, and the second hides the window.
    {
      events: [enter, { kind: "timer", timer: "holdShow" }],
      effects: "stopTimer stopTimer copy a startTimer startTimer",
      holding: "a",
    },
    {
      events: [enter, { kind: "timer", timer: "holdShow" }, { kind: "timer", timer: "holdDone" }],
      effects: "stopTimer stopTimer copy a startTimer startTimer stopTimer stopTimer hide",
      holding: null,
    },
    // Any other key, or the window losing focus, ends it.
    {
      events: [enter, key("ArrowDown")],
      effects: "stopTimer stopTimer copy a startTimer startTimer stopTimer stopTimer",
      holding: null,
    },
    {
      events: [enter, { kind: "focusLost" }],
      effects: "stopTimer stopTimer copy a startTimer startTimer stopTimer stopTimer",
      holding: null,
    },
    // An automatic repeat of Enter neither copies again nor ends the hold.
    {
      events: [enter, key("Enter", { repeat: true }), { kind: "timer", timer: "holdShow" }],
      effects: "stopTimer stopTimer copy a startTimer startTimer",
      holding: "a",
    },
  ] as { events: Parameters<typeof run>[0]; effects: string; holding: string | null }[])(
    "$effects",
    ({ events, effects, holding }) => {
      const model = run(events, "a b");
      expect(model.effects.join(" ")).toBe(effects);
      expect(model.state.hold?.shown ? model.state.hold.id : null).toBe(holding);
    },
  );
});

describe("dialogs and the account menu", () => {
  const open = (phase: Phase): WindowEvent => ({ kind: "openEncryption", phase });
  it.each([
    { phase: "ready", want: "status" },
    { phase: "locked", want: "unlock" },
    // While the key is still loading no dialog can show; none is kept to open later by itself.
    { phase: "loading", want: "none" },
  ] as const)("the encryption item in phase $phase opens $want", ({ phase, want }) => {
    const model = run([{ kind: "toggleAccountMenu" }, open(phase), { kind: "phase", phase: "locked" }], "a");
    expect(model.state.dialog).toBe(want === "none" ? "none" : phase === "ready" ? "none" : want);
    expect(model.state.accountMenu).toBe(false);
  });

  it("a dialog the new phase cannot show is dropped", () => {
    const model = run([open("locked"), { kind: "phase", phase: "ready" }, { kind: "phase", phase: "locked" }], "a");
    expect(model.state.dialog).toBe("none");
    expect(run([{ kind: "openUnlock", phase: "ready" }], "a").state.dialog).toBe("none");
  });

  it("the excluded programs open from the menu in any phase and stay through phase changes", () => {
    const model = run(
      [{ kind: "toggleAccountMenu" }, { kind: "openPrograms" }, { kind: "phase", phase: "locked" }, key("Enter")],
      "a",
    );
    expect(model.state.dialog).toBe("programs");
    expect(model.state.accountMenu).toBe(false);
    expect(model.effects).toEqual([]);
  });

  it("keys do not reach the list while a dialog is open", () => {
    const model = run([open("ready"), key("Enter"), key("Delete")], "a");
    expect(model.effects).toEqual([]);
    const foreign = run([(d) => ({ ...(key("Enter")(d) as object), foreignDialog: true }) as WindowEvent], "a");
    expect(foreign.effects).toEqual([]);
  });
});

describe("feedback", () => {
  it("the copied mark and the saved notice clear on their own timers", () => {
    const model = run(
      [
        { kind: "saved", id: "a", name: "a.pdf", path: "/d/a.pdf" },
        { kind: "timer", timer: "copied" },
      ],
      "a",
    );
    expect(model.effects).toEqual(["startTimer", "startTimer"]);
    expect(model.state.copiedId).toBeNull();
    expect(model.state.saved).toEqual({ name: "a.pdf", path: "/d/a.pdf" });
    expect(windowStep(model.state, { kind: "timer", timer: "saved" }).state.saved).toBeNull();
  });

  it("an event that changes nothing answers the same state, so nothing is drawn again", () => {
    const events: WindowEvent[] = [
      { kind: "query", query: "" },
      { kind: "closeAccountMenu" },
      { kind: "closeDialog" },
      { kind: "dragging", dragging: false },
      { kind: "keyUp", key: "Enter" },
      { kind: "phase", phase: "ready" },
    ];
    for (const event of events) expect(windowStep(kInitialWindowState, event).state).toBe(kInitialWindowState);
  });
});
