import { describe, expect, it } from "vitest";
import type { SendTarget } from "../../service";
import { describeTarget, effectiveTarget, memberCountText, readStoredTarget, storeTarget } from "./send_target";

const teams = [{ id: "t1", name: "Ops", memberCount: 1 }];

describe("stored send target", () => {
  it.each([
    { stored: "desktop", want: "desktop" },
    { stored: "team:t9", want: "team:t9" },
    // Not a target: reads as all.
    { stored: "phones", want: "all" },
    { stored: null, want: "all" },
  ])("$stored reads as $want", ({ stored, want }) => {
    expect(readStoredTarget({ getItem: () => stored })).toBe(want);
  });
  it("a failing storage reads as all and ignores writes", () => {
    const broken = {
      getItem: (): string | null => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("denied");
      },
    };
    expect(readStoredTarget(broken)).toBe("all");
    expect(() => storeTarget(broken, "mobile")).not.toThrow();
  });
});

describe("effective send target", () => {
  it.each<{ stored: SendTarget; teams: typeof teams | undefined; want: string }>([
    { stored: "team:t1", teams, want: "team:t1" },
    // A team the account has left sends as all; the stored value is untouched.
    { stored: "team:t2", teams, want: "all" },
    // Before AccountInfo loads, no team is known.
    { stored: "team:t1", teams: undefined, want: "all" },
    { stored: "mobile", teams: undefined, want: "mobile" },
  ])("$stored → $want", ({ stored, teams: t, want }) => {
    expect(effectiveTarget(stored, t)).toBe(want);
  });
});

describe("target descriptions", () => {
  it.each<{ target: SendTarget; label: string; placeholder: string }>([
    { target: "all", label: "All devices", placeholder: "Send to all your devices…" },
    { target: "desktop", label: "Computers only", placeholder: "Send to your computers…" },
    // Team names are isolated, so a name in another script cannot reorder the words around it.
    { target: "team:t1", label: "Team: \u2068Ops\u2069", placeholder: "Send to \u2068Ops\u2069…" },
    { target: "team:zz", label: "Team: Team", placeholder: "Send to Team…" },
  ])("$target", ({ target, label, placeholder }) => {
    const d = describeTarget(target, teams);
    expect([d.label, d.placeholder]).toEqual([label, placeholder]);
  });
  it("shows the controls in a team name", () => {
    const d = describeTarget("team:x", [{ id: "x", name: "abc\u202Edef", memberCount: 2 }]);
    expect(d.short).toBe("\u2068abc[U+202E]def\u2069");
  });
  it.each([
    [1, "1 person"],
    [3, "3 people"],
    [0, "0 people"],
  ] as const)("%i members", (n, text) => expect(memberCountText(n)).toBe(text));
});
