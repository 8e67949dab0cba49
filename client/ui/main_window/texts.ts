// Every text the main window shows, in one place.
export const kTexts = {
  searchPlaceholder: "Search clips",
  filterLabel: "Which clips",
  filterAll: "All",
  filterMine: "Mine",
  sessionExpired: "Your session has expired.",
  logInAgain: "log in again",
  offline: "You're offline.",
  unreachable: "Can't reach vemtra right now.",
  pending: (n: number) => (n === 1 ? "1 clip will sync when it's back." : `${n} clips will sync when it's back.`),
  noPending: "Your copies will sync when it's back.",
  waitingForKey: (n: number) =>
    n === 1
      ? "1 clip waits for this computer's encryption key."
      : `${n} clips wait for this computer's encryption key.`,
  storeUnreadable: (error: string) => `This computer's keys can't be read from the system keyring: ${error}`,
  storeHint:
    "vemtra keeps its keys in the keyring; make sure a Secret Service provider (such as GNOME Keyring or KeePassXC) is running and unlocked, then try again.",
  keysNotReady: (error: string) => `This computer's encryption key isn't set up yet: ${error}`,
  tryAgain: "try again",
  outOfDate: "This version of vemtra is out of date.",
  updateOpens: (host: string) => `Opens ${host}`,
  updateNotHttps: "couldn't open the update page: the server doesn't use https",
  downloadUpdate: "download the update",
  maintenance: "vemtra is under maintenance. New copies wait and sync when it's back.",
  dismiss: "Dismiss",
  noMatches: (query: string) => `no matches for “${query}”`,
  emptyLines: ["no clips yet", "copy anything and it shows up here,", "or drop pictures and files on this window"],
  loading: "loading…",
  waiting: "waiting for the server…",
  accountFallback: "account",
  signedInAs: (email: string) => `Signed in as ${email}`,
  accountTooltip: "Account",
  menuSignedInAs: "signed in as",
  menuThisDevice: "this device",
  menuRecoveryKey: "End-to-end encrypted · recovery key",
  menuTeamMembers: "team members",
  menuUnlock: "Unlock encrypted clips",
  signOut: "Sign out",
  quit: "quit vemtra",
  noShortcut: "ctrl+shift+v is not available on this desktop: open vemtra from the tray or start it again",
  savedTo: (name: string) => `saved ${name} to Downloads`,
  showInFolder: "show in folder",
  holding: "keep holding to copy & hide…",
  dropToSend: "drop to send",
  dropTo: (label: string) => `to ${label}`,
  syncFailed: (m: string) => `sync failed: ${m}`,
  copyFailed: (m: string) => `copy failed: ${m}`,
  saveFailed: (m: string) => `save failed: ${m}`,
  openFailed: (m: string) => `couldn't open: ${m}`,
  pinFailed: (m: string) => `pin failed: ${m}`,
  deleteFailed: (m: string) => `delete failed: ${m}`,
  sendFailed: (m: string) => `send failed: ${m}`,
  tooBig: "This encrypted file is too big to preview. Save it to open it.",
  save: "Save",
  lockedReady: "This clip was encrypted with a key this computer doesn't have.",
  lockedNotReady: "Approve this computer from another device to open your encrypted clips.",
  options: "Options",
  hints: {
    open: ["space", "open"],
    select: ["↑↓", "select"],
    save: ["↵", "save"],
    copy: ["↵", "copy"],
    hold: ["↵", "copy & hide"],
    hide: ["esc", "hide"],
  },
  holdWord: "hold",
} as const;

/** An error as the user sees it: its message when it has one, else its text. */
export function errorText(error: unknown): string {
  if (error instanceof Error && error.message !== "") return error.message;
  if (typeof error === "object" && error !== null && typeof (error as { message?: unknown }).message === "string") {
    const message = (error as { message: string }).message;
    if (message !== "") return message;
  }
  return String(error);
}
