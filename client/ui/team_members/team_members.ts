// What the team members view and the main window's notice show, from the
// engine's roster and the account's team names. Pure.
import type { MemberMark, MemberRoster } from "../../keys";
import { fingerprint } from "../../keys/dialogs/dialog_logic";

export const kMemberTexts = {
  title: "team members",
  yourKey: "your key ",
  markVerified: "mark verified",
  review: "review",
  compareHint: "compare fingerprints with each member by another channel before marking them verified",
  marks: { verified: "verified", new: "new", changed: "changed" } satisfies Record<MemberMark, string>,
  waiting: "gets no team keys until verified",
  /** The service lists members by their user id alone. */
  memberName: (userId: string) => `member ${userId.slice(0, 8)}`,
  changed: (name: string) => `${name}'s encryption key changed — check it before sharing`,
  joined: (name: string, team: string) => `${name} joined ${team} — check their key before sharing`,
} as const;

export interface TeamName {
  readonly id: string;
  readonly name: string;
}

export interface MemberRow {
  readonly teamId: string;
  readonly userId: string;
  readonly name: string;
  readonly fingerprint: string;
  readonly mark: MemberMark;
  readonly waiting: boolean;
}

export interface TeamSection {
  readonly teamId: string;
  readonly name: string;
  readonly rows: readonly MemberRow[];
}

function teamName(teams: readonly TeamName[], teamId: string): string {
  return teams.find((team) => team.id === teamId)?.name ?? teamId.slice(0, 8);
}

/** The roster by team, in the service's order; teams without other members are left out. */
export function memberSections(roster: MemberRoster, teams: readonly TeamName[]): TeamSection[] {
  const sections: TeamSection[] = [];
  for (const entry of roster.members) {
    let section = sections.find((s) => s.teamId === entry.teamId);
    if (!section) {
      section = { teamId: entry.teamId, name: teamName(teams, entry.teamId), rows: [] };
      sections.push(section);
    }
    (section.rows as MemberRow[]).push({
      teamId: entry.teamId,
      userId: entry.userId,
      name: kMemberTexts.memberName(entry.userId),
      fingerprint: fingerprint(entry.digest),
      mark: entry.mark,
      waiting: entry.waiting,
    });
  }
  return sections;
}

/** The main window's notice: the first member who waits for the user, or null. */
export function memberNotice(roster: MemberRoster, teams: readonly TeamName[]): string | null {
  const waiting = roster.members.find((entry) => entry.waiting);
  if (!waiting) return null;
  const name = kMemberTexts.memberName(waiting.userId);
  return waiting.mark === "changed"
    ? kMemberTexts.changed(name)
    : kMemberTexts.joined(name, teamName(teams, waiting.teamId));
}
