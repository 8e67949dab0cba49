import { describe, expect, it } from "vitest";
import {
  addProgram,
  excludedProgramsRecord,
  kDefaultExcludedPrograms,
  readExcludedPrograms,
  removeProgram,
} from "./excluded_programs";

// Password managers for Linux and whether they mark what they copy
// (x-kde-passwordManagerHint "secret"), as their own trackers tell. Those
// that mark need no entry: the mark keeps their copies out already.
const kPasswordManagers = [
  { program: "keepassxc", marks: true, why: "sets the hint since 2018" },
  { program: "bitwarden", marks: true, why: "sets the hint on Linux since mid-2025" },
  { program: "1password", marks: true, why: "marks copies as sensitive since 8.11" },
  { program: "keepassx", marks: false, why: "the change adding the hint was never merged; no longer developed" },
  { program: "keeweb", marks: false, why: "the request for the hint is open" },
  { program: "proton-pass", marks: false, why: "the change adding the hint is not merged" },
  {
    program: "qtpass",
    marks: false,
    why: "released versions set nothing; the 2026 change writes a value other than secret",
  },
  { program: "seahorse", marks: false, why: "copies a password as plain GTK text" },
] as const;

describe("the built-in list", () => {
  it.each(kPasswordManagers)("$program: $why", ({ program, marks }) => {
    expect(kDefaultExcludedPrograms.includes(program)).toBe(!marks);
  });

  it("holds nothing beyond the password managers above", () => {
    const unmarked = kPasswordManagers.filter((m) => !m.marks).map((m) => m.program);
    expect([...kDefaultExcludedPrograms].sort()).toEqual([...unmarked].sort());
  });
});

describe("the user's list", () => {
  it.each([
    { list: ["keeweb"], name: "KeePassXC", after: ["keeweb", "KeePassXC"], why: "a new program joins at the end" },
    { list: ["keeweb"], name: "  Secrets ", after: ["keeweb", "Secrets"], why: "spaces around a name are dropped" },
    { list: ["KeeWeb"], name: "keeweb", after: ["KeeWeb"], why: "letter case does not make a second entry" },
    { list: ["keeweb"], name: "   ", after: ["keeweb"], why: "a blank name is no program" },
  ])("adding: $why", ({ list, name, after }) => {
    expect(addProgram(list, name)).toEqual(after);
  });

  it("removes a program whatever its letter case, and answers the same list when it is not there", () => {
    expect(removeProgram(["keeweb", "KeePassX"], "keepassx")).toEqual(["keeweb"]);
    const list = ["keeweb"];
    expect(removeProgram(list, "qtpass")).toBe(list);
  });

  it.each([
    { stored: null, read: kDefaultExcludedPrograms, why: "nothing stored: the built-in list" },
    { stored: "[]", read: [], why: "every entry removed stays removed" },
    { stored: '["Qtpass","qtpass",7,"  "]', read: ["Qtpass"], why: "repeats, non-texts and blanks are dropped" },
    { stored: "{}", read: kDefaultExcludedPrograms, why: "a record that is no list" },
    { stored: "[", read: kDefaultExcludedPrograms, why: "an unreadable record" },
  ])("reading: $why", ({ stored, read }) => {
    expect(readExcludedPrograms(stored)).toEqual(read);
  });

  it("reads back what it writes", () => {
    const list = ["keeweb", "Remote Desktop"];
    expect(readExcludedPrograms(excludedProgramsRecord(list))).toEqual(list);
  });
});
