// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, describe, expect, it } from "vitest";
import type { MemberRoster, RosterEntry } from "../../keys";
import { memberNotice, memberSections } from "./team_members";
import { TeamMembersDialog } from "./TeamMembersDialog";

afterEach(cleanup);

const digest = (c: string) => c.repeat(64);
const entry = (teamId: string, userId: string, mark: RosterEntry["mark"], waiting: boolean): RosterEntry => ({
  teamId,
  userId,
  digest: digest(userId[0]!),
  mark,
  waiting,
});
const teams = [
  { id: "t1", name: "Crew" },
  { id: "t2", name: "Ops" },
];

describe("the members notice", () => {
  it.each<[string, RosterEntry[], string | null]>([
    ["nobody waits", [entry("t1", "aaaa1111-x", "verified", false), entry("t1", "bbbb2222-x", "new", false)], null],
    [
      "a changed key comes first in the service's order",
      [entry("t1", "aaaa1111-x", "new", false), entry("t2", "cccc3333-x", "changed", true)],
      "member cccc3333's encryption key changed — check it before sharing",
    ],
    [
      "a member who joined later",
      [entry("t2", "dddd4444-x", "new", true)],
      "member dddd4444 joined Ops — check their key before sharing",
    ],
  ])("%s", (_name, members, expected) => {
    expect(memberNotice({ own: null, members }, teams)).toBe(expected);
  });

  it("groups members by team with the short fingerprint", () => {
    const sections = memberSections(
      { own: null, members: [entry("t1", "aaaa1111-x", "new", false), entry("t9", "bbbb2222-x", "new", false)] },
      teams,
    );
    expect(sections.map((s) => [s.name, s.rows.map((r) => r.fingerprint)])).toEqual([
      ["Crew", ["aaaa aaaa aaaa aaaa"]],
      ["t9", ["bbbb bbbb bbbb bbbb"]],
    ]);
  });
});

describe("the team members dialog", () => {
  it("offers mark verified to unverified members only and shows a refusal in place", async () => {
    const roster: MemberRoster = {
      own: digest("e"),
      members: [entry("t1", "aaaa1111-x", "verified", false), entry("t1", "cccc3333-x", "changed", true)],
    };
    const confirmed: string[] = [];
    render(
      <TeamMembersDialog
        roster={roster}
        teams={teams}
        onConfirm={async (userId) => {
          confirmed.push(userId);
          throw new Error("Server unreachable");
        }}
        onClose={() => undefined}
      />,
    );
    expect(screen.getByText("eeee eeee eeee eeee")).toBeTruthy();
    expect(screen.getByText("gets no team keys until verified")).toBeTruthy();
    const buttons = screen.getAllByText("mark verified");
    expect(buttons).toHaveLength(1);
    await act(async () => {
      fireEvent.click(buttons[0]!);
    });
    expect(confirmed).toEqual(["cccc3333-x"]);
    expect(screen.getByRole("alert").textContent).toContain("Server unreachable");
  });
});
