// The programs whose copies are never taken, as plain data: the built-in
// list, changes by the user, and the record kept in local storage (not a
// secret: program names only). Names are compared without letter case, as
// the host does: a window class reads "KeePassXC", a process "keepassxc".

export const kExcludedProgramsKey = "vemtra.excludedPrograms";

/**
 * Password managers for Linux that put nothing on the clipboard to say a
 * copy is a secret (programs that do are skipped by that mark already).
 * Each name is how the program's window class or process is called.
 */
export const kDefaultExcludedPrograms: readonly string[] = ["keepassx", "keeweb", "proton-pass", "qtpass", "seahorse"];

export function sameProgram(a: string, b: string): boolean {
  return a.toLowerCase() === b.toLowerCase();
}

/** `list` with `name` at its end; unchanged for a blank name or one already there. */
export function addProgram(list: readonly string[], name: string): readonly string[] {
  const trimmed = name.trim();
  if (trimmed === "" || list.some((entry) => sameProgram(entry, trimmed))) return list;
  return [...list, trimmed];
}

/** `list` without `name`; unchanged when it is not there. */
export function removeProgram(list: readonly string[], name: string): readonly string[] {
  const kept = list.filter((entry) => !sameProgram(entry, name));
  return kept.length === list.length ? list : kept;
}

export function excludedProgramsRecord(list: readonly string[]): string {
  return JSON.stringify(list);
}

/**
 * The stored list; the built-in one when nothing (or nothing readable) is
 * stored. A stored empty list stays empty: the user removed every entry.
 */
export function readExcludedPrograms(text: string | null | undefined): readonly string[] {
  if (text === null || text === undefined) return kDefaultExcludedPrograms;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return kDefaultExcludedPrograms;
  }
  if (!Array.isArray(value)) return kDefaultExcludedPrograms;
  return value.reduce<readonly string[]>(
    (list, entry) => (typeof entry === "string" ? addProgram(list, entry) : list),
    [],
  );
}
