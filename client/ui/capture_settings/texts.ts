// Every text of the excluded programs' view.
export const kProgramTexts = {
  title: "programs never captured",
  hint: "copies made in these programs never become clips, even when they mark nothing",
  builtIn: "built in",
  remove: "remove",
  none: "no programs: copies made anywhere are captured",
  unavailable: "exclusions by program are not available on this desktop",
  addLabel: "program",
  addPlaceholder: "window class or process name",
  add: "add",
  close: "close",
} as const;
