import { keyPress } from "../../test/fakes/key_press";
import { describe, expect, it, vi } from "vitest";
import type { TeamSummary } from "../../service";
import { makeClipRecord } from "../../service/testing";
import { banners, type BannerInputs } from "./banner_list";
import { ClipFilterMemo, filterClips, searchText, warmSearchTexts } from "./clip_list";
import { excludableClip } from "./excludable";
import { keyAction, type KeyPress, type KeyState } from "./key_map";
import { scrollToShow } from "./selection";
import { isOlderVersion } from "./version";
import type { Clip } from "../shared/clip";

export function clip(id: string, extra: Partial<Clip> = {}): Clip {
  const at = "2026-01-01T00:00:00Z";
  return { ...makeClipRecord({ id, content: `content ${id}`, createdAt: at, lastCopiedAt: at }), ...extra };
}

const teams: TeamSummary[] = [{ id: "t1", name: "Ops", memberCount: 3 }];

describe("filtered list", () => {
  const clips = [
    clip("a", { content: "Hello World" }),
    clip("b", { teamId: "t1", content: "team hello" }),
    clip("c", { teamId: "gone", content: "left team hello" }),
    clip("d", { content: "other" }),
  ];
  it.each([
    // A team clip of a team the account left is hidden everywhere, also under All.
    { filter: "all", query: "", teams, ids: "a b d" },
    { filter: "mine", query: "", teams, ids: "a d" },
    { filter: "t1", query: "", teams, ids: "b" },
    // Before AccountInfo loads no team is known, so no team clip shows.
    { filter: "all", query: "", teams: undefined, ids: "a d" },
    // The query is trimmed and matched without regard to case.
    { filter: "all", query: "  HELLO ", teams, ids: "a b" },
    { filter: "mine", query: "hello", teams, ids: "a" },
    { filter: "all", query: "zzz", teams, ids: "" },
  ])("$filter / '$query'", ({ filter, query, teams: t, ids }) => {
    expect(
      filterClips(clips, t, filter, query)
        .map((c) => c.id)
        .join(" "),
    ).toBe(ids);
  });
});

describe("filtering with memory", () => {
  const clips = [
    clip("a", { content: "Hello World" }),
    clip("b", { teamId: "t1", content: "team hello" }),
    clip("c", { content: "yellow" }),
    clip("d", { content: "other HELL" }),
  ];
  const more = [clip("e", { content: "hello again" }), ...clips];
  const grown = [clip("f", { content: "Hello f" }), clip("g", { content: "nothing" }), ...more];
  // Pinning replaces the record and the store moves it to the top.
  const pinned = [{ ...(grown[5] as Clip), isPinned: true }, ...grown.filter((_, i) => i !== 5)];
  const edited = pinned.map((c) =>
    c.id === "a" ? { ...c, content: "bye" } : c.id === "g" ? { ...c, content: "shell" } : c,
  );
  const removed = edited.filter((c) => c.id !== "e");
  const grownTeam = [clip("t", { teamId: "t1", content: "team hello 2" }), ...removed];
  // Each step: the list, the filter and the query; the answer must be the one filterClips gives.
  const steps: [readonly Clip[], string, string][] = [
    [clips, "all", "h"],
    [clips, "all", "he"],
    [clips, "all", "hel"],
    [clips, "all", "hell"],
    [clips, "all", "hello"],
    // Erasing answers from memory; typing on narrows the nearest earlier answer.
    [clips, "all", "hell"],
    [clips, "all", "hel"],
    [clips, "all", "ello"],
    [clips, "all", "yellow"],
    [clips, "all", " HELLO "],
    // A new filter or a new list starts over.
    [clips, "mine", "hello"],
    [more, "mine", "hello"],
    [more, "t1", "hel"],
    [more, "t1", ""],
    [more, "all", "zz"],
    [more, "all", "z"],
    // Sync passes under a query: records are replaced by new objects when
    // they change, unchanged ones keep their identity.
    [more, "all", "hel"],
    [grown, "all", "hel"],
    [pinned, "all", "hel"],
    [edited, "all", "hel"],
    [removed, "all", "hel"],
    [grown, "all", "hel"],
    [removed, "all", "hello"],
    [grownTeam, "t1", ""],
    [grownTeam, "all", ""],
    [[clip("x", { content: "HELLO x" }), ...grownTeam], "all", ""],
  ];
  it("answers every step exactly as filtering from scratch does", () => {
    const memo = new ClipFilterMemo();
    for (const [list, filter, query] of steps) {
      expect(memo.filter(list, teams, filter, query).map((c) => c.id)).toEqual(
        filterClips(list, teams, filter, query).map((c) => c.id),
      );
    }
  });

  it.each([
    { how: "asked at once", queries: ["hello"] },
    { how: "typed letter by letter", queries: ["", "h", "he", "hel", "hell", "hello"] },
  ])("a sync pass under a query $how searches only the records that are new or changed", ({ queries }) => {
    const memo = new ClipFilterMemo();
    for (const query of queries) memo.filter(more, teams, "all", query);
    const includes = vi.spyOn(String.prototype, "includes");
    try {
      const answer = memo.filter(pinned, teams, "all", "hello");
      // f and g are new, the pinned c is a new object; a, b, d and e are known.
      const searched = new Set(includes.mock.contexts.map(String));
      expect([...searched].filter((text) => !["hello f", "nothing", "yellow"].includes(text))).toEqual([]);
      expect(searched.has("hello f")).toBe(true);
      expect(answer.map((c) => c.id)).toEqual(filterClips(pinned, teams, "all", "hello").map((c) => c.id));
    } finally {
      includes.mockRestore();
    }
  });

  it("a list grown at the head keeps the earlier answer, or is its own answer when nothing is refused", () => {
    const memo = new ClipFilterMemo();
    const visible = [clip("p"), clip("q")];
    expect(memo.filter(visible, teams, "all", "")).toBe(visible);
    const next = [clip("n"), ...visible];
    expect(memo.filter(next, teams, "all", "")).toBe(next);
    const before = memo.filter(more, teams, "all", "hello");
    const after = memo.filter([clip("z", { content: "no" }), ...more], teams, "all", "hello");
    expect(after).toBe(before);
  });

  it("keeps answering correctly past the number of queries it remembers", () => {
    const memo = new ClipFilterMemo();
    const queries = Array.from({ length: 60 }, (_, i) => "hello world".slice(0, (i * 7) % 12));
    for (const query of queries) {
      expect(memo.filter(clips, teams, "all", query)).toEqual(filterClips(clips, teams, "all", query));
    }
  });

  it("lower-cases the texts ahead of the first search, one slice per turn", () => {
    const long = Array.from({ length: 5 }, (_, i) => clip(`long${i}`, { content: "ABC ".repeat(30_000) }));
    const turns: (() => void)[] = [];
    const stop = warmSearchTexts(
      long,
      (run) => turns.push(run),
      () => undefined,
    );
    let done = 0;
    for (let run = turns.shift(); run; run = turns.shift()) {
      run();
      done++;
    }
    // 120,000 characters each: two to a slice.
    expect(done).toBe(3);
    const lowered = long.map(searchText);
    expect(lowered[4]?.startsWith("abc abc")).toBe(true);
    stop();
  });
});

describe("scrolling a row into view", () => {
  it.each([
    { top: 0, h: 100, rowTop: 40, rowH: 20, want: 0 },
    { top: 0, h: 100, rowTop: 90, rowH: 20, want: 10 },
    { top: 50, h: 100, rowTop: 30, rowH: 20, want: 30 },
  ])("scrolls the least to show a row at $rowTop", ({ top, h, rowTop, rowH, want }) => {
    expect(scrollToShow(top, h, rowTop, rowH)).toBe(want);
  });
});

describe("key map", () => {
  const base: KeyState = {
    focus: "none",
    query: "",
    hasSelection: true,
    selectedHasFile: false,
    textSelected: false,
    isMac: false,
  };
  const press = keyPress;
  it.each<{ name: string; state?: Partial<KeyState>; key: KeyPress; effect: string; prevent: boolean }>([
    {
      name: "Escape clears the query in the search field",
      state: { focus: "search", query: "x" },
      key: press("Escape"),
      effect: "clearQuery",
      prevent: true,
    },
    {
      name: "then leaves the field",
      state: { focus: "search" },
      key: press("Escape"),
      effect: "leaveField",
      prevent: true,
    },
    {
      name: "then clears a query outside",
      state: { query: "x" },
      key: press("Escape"),
      effect: "clearQuery",
      prevent: true,
    },
    { name: "then hides", key: press("Escape"), effect: "hide", prevent: true },
    {
      name: "arrows in the composer move its caret",
      state: { focus: "field" },
      key: press("ArrowDown"),
      effect: "none",
      prevent: false,
    },
    {
      name: "arrows in the search field move the selection",
      state: { focus: "search" },
      key: press("ArrowDown"),
      effect: "move",
      prevent: true,
    },
    {
      name: "Ctrl+P in a field does nothing and never prints",
      state: { focus: "field" },
      key: press("p", { ctrlKey: true }),
      effect: "none",
      prevent: true,
    },
    { name: "Ctrl+P pins", key: press("P", { ctrlKey: true }), effect: "togglePin", prevent: true },
    {
      name: "Cmd+P pins on macOS",
      state: { isMac: true },
      key: press("p", { metaKey: true }),
      effect: "togglePin",
      prevent: true,
    },
    { name: "Enter copies and holds", key: press("Enter"), effect: "copyAndHold", prevent: true },
    {
      name: "Enter from the search field copies",
      state: { focus: "search" },
      key: press("Enter"),
      effect: "copyAndHold",
      prevent: true,
    },
    { name: "a repeated Enter is ignored", key: press("Enter", { repeat: true }), effect: "none", prevent: true },
    {
      name: "Enter with no clip does nothing",
      state: { hasSelection: false },
      key: press("Enter"),
      effect: "none",
      prevent: true,
    },
    {
      name: "Enter in the composer is the composer's",
      state: { focus: "field" },
      key: press("Enter"),
      effect: "none",
      prevent: false,
    },
    {
      name: "Space opens a file clip",
      state: { selectedHasFile: true },
      key: press(" "),
      effect: "open",
      prevent: true,
    },
    { name: "Space on a text clip does nothing", key: press(" "), effect: "none", prevent: false },
    // A focused button takes its own Enter and Space: the map would otherwise copy or open a clip.
    {
      name: "Enter on a button presses it",
      state: { focus: "control" },
      key: press("Enter"),
      effect: "none",
      prevent: false,
    },
    {
      name: "Space on a button presses it",
      state: { focus: "control", selectedHasFile: true },
      key: press(" "),
      effect: "none",
      prevent: false,
    },
    {
      name: "arrows on a button still move",
      state: { focus: "control" },
      key: press("ArrowUp"),
      effect: "move",
      prevent: true,
    },
    {
      name: "Delete on a button still deletes",
      state: { focus: "control" },
      key: press("Delete"),
      effect: "delete",
      prevent: true,
    },
    { name: "/ goes to the search field", key: press("/"), effect: "focusSearch", prevent: true },
    { name: "/ in a field is typed", state: { focus: "search" }, key: press("/"), effect: "none", prevent: false },
    { name: "Ctrl+C copies the clip", key: press("c", { ctrlKey: true }), effect: "copy", prevent: true },
    {
      name: "Ctrl+C with selected text copies the text",
      state: { textSelected: true },
      key: press("c", { ctrlKey: true }),
      effect: "none",
      prevent: false,
    },
    { name: "Delete deletes", key: press("Delete"), effect: "delete", prevent: true },
    {
      name: "Backspace deletes on macOS only",
      state: { isMac: true },
      key: press("Backspace"),
      effect: "delete",
      prevent: true,
    },
    { name: "Backspace elsewhere does nothing", key: press("Backspace"), effect: "none", prevent: false },
    { name: "J moves down", key: press("j"), effect: "move", prevent: false },
    { name: "Ctrl+J is not J", key: press("j", { ctrlKey: true }), effect: "none", prevent: false },
  ])("$name", ({ state, key, effect, prevent }) => {
    const result = keyAction({ ...base, ...state }, key);
    expect(result.effect.kind).toBe(effect);
    expect(result.preventDefault).toBe(prevent);
    expect(result.endHold).toBe(key.key !== "Enter");
  });
});

describe("version check", () => {
  it.each([
    ["1.10.0", "1.9.0", false],
    ["1.2", "1.2.0", false],
    ["1.2.0", "1.2.1", true],
    ["0.9", "1", true],
    ["1.x", "1.0", false],
    ["2.0", "1.beta", false],
  ] as const)("%s against %s", (version, minimum, older) => {
    expect(isOlderVersion(version, minimum)).toBe(older);
  });
});

describe("banners", () => {
  const base: BannerInputs = {
    status: "synced",
    pendingCount: 0,
    settings: undefined,
    appVersion: "1.0.0",
    phase: "ready",
    dismissedAnnouncement: null,
  };
  const settings = {
    announcement: { text: "hi <b>all</b>", level: "info" as const },
    maintenance: true,
    signupsEnabled: true,
    fileSharingEnabled: true,
    minDesktopVersion: "2.0",
    minMobileVersion: null,
  };
  const locked = "Couldn't access platform secure storage: no provider";
  it.each<{ name: string; inputs: Partial<BannerInputs>; want: string[] }>([
    { name: "nothing when synced", inputs: {}, want: [] },
    { name: "session", inputs: { status: "unauthorized" }, want: ["session"] },
    {
      name: "offline with one pending",
      inputs: { status: "offline", pendingCount: 1 },
      want: ["offline:You're offline. 1 clip will sync when it's back."],
    },
    {
      name: "error with two pending",
      inputs: { status: "error", pendingCount: 2 },
      want: ["offline:Can't reach vemtra right now. 2 clips will sync when it's back."],
    },
    {
      name: "offline without pending",
      inputs: { status: "offline" },
      want: ["offline:You're offline. Your copies will sync when it's back."],
    },
    {
      // The service answers; texts wait for the key, and nothing says it is out of reach.
      name: "texts waiting for the key",
      inputs: { status: "waiting", pendingCount: 2, phase: "locked" },
      want: ["waiting:2 clips wait for this computer's encryption key.", "pairing"],
    },
    {
      name: "a credential store that cannot be read",
      inputs: { phase: "loading", keyError: locked, storeError: locked },
      want: [`keys:This computer's keys can't be read from the system keyring: ${locked}+hint`],
    },
    {
      name: "a failed registration while loading",
      inputs: { phase: "loading", keyError: "Server unreachable" },
      want: ["keys:This computer's encryption key isn't set up yet: Server unreachable"],
    },
    // Once locked or ready the pairing banner, the dialogs or a toast carry the error.
    {
      name: "an error while locked",
      inputs: { phase: "locked", keyError: "Pairing request was altered" },
      want: ["pairing"],
    },
    {
      name: "all settings, in order",
      inputs: { settings, phase: "locked" },
      want: ["outOfDate", "maintenance", "pairing", "announcement:hi <b>all</b>"],
    },
    {
      name: "no version known: no out-of-date",
      inputs: { settings, appVersion: undefined },
      want: ["maintenance", "announcement:hi <b>all</b>"],
    },
    {
      name: "dismissed announcement",
      inputs: {
        settings: { ...settings, maintenance: false, minDesktopVersion: null },
        dismissedAnnouncement: "hi <b>all</b>",
      },
      want: [],
    },
  ])("$name", ({ inputs, want }) => {
    const list = banners({ ...base, ...inputs }).map((b) =>
      b.kind === "keys" ? `keys:${b.text}${b.hint ? "+hint" : ""}` : "text" in b ? `${b.kind}:${b.text}` : b.kind,
    );
    expect(list).toEqual(want);
  });
});

describe("the row that offers to exclude the program of the last clip", () => {
  const captured = { lastCapture: { text: "content a", program: "SecretKeeper" }, excluded: ["keeweb"] };
  it.each([
    { latest: clip("a"), capture: captured, owners: true, offered: "a", why: "the newest clip is the captured text" },
    { latest: clip("b"), capture: captured, owners: true, offered: null, why: "a newer clip came from elsewhere" },
    {
      latest: clip("a", { file: { name: "a.png", mime: "image/png", size: 1 } }),
      capture: captured,
      owners: true,
      offered: null,
      why: "a file clip is not that text",
    },
    {
      latest: clip("a"),
      capture: { ...captured, excluded: ["secretkeeper"] },
      owners: true,
      offered: null,
      why: "the program is excluded already",
    },
    { latest: clip("a"), capture: captured, owners: false, offered: null, why: "this desktop hides owners" },
    {
      latest: clip("a"),
      capture: { ...captured, lastCapture: null },
      owners: true,
      offered: null,
      why: "no capture yet",
    },
  ])("$why", ({ latest, capture, owners, offered }) => {
    expect(excludableClip(capture, latest, owners)?.id ?? null).toBe(offered);
  });
});
