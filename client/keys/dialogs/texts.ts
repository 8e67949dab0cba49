// Every text of the pairing banner and the three encryption dialogs.
import type { DeviceType } from "../../service";

export const kDialogTexts = {
  passphraseMismatch: "That passphrase doesn't match. Try again.",
  banner: {
    legacy: "Your clips are encrypted with the passphrase from an older version. Enter it once to bring them over.",
    denied: "The request was turned down on your other device.",
    checkCode: "Check that your other device shows this code:",
    waitingApproval: " waiting for approval…",
    itMatches: " It matches",
    keyChanged: "Your encryption key was reset on another device. ",
    openOther:
      "Open vemtra on another signed-in device and approve this computer to read and send your encrypted clips.",
    askAgain: "ask again",
    enterPassphrase: "enter passphrase",
    noOtherDevice: "no other device?",
  },
  unlock: {
    title: "Unlock without another device",
    modes: { recovery: "recovery key", passphrase: "old passphrase", reset: "start over" },
    recoveryBody: "Enter the 24-word recovery key you saved from vemtra on another device.",
    recoveryPlaceholder: "word word word …",
    passphraseBody:
      "Older versions used a passphrase. Enter it once; after that vemtra handles your key and the passphrase is no longer used.",
    passphrasePlaceholder: "old encryption passphrase",
    resetBody:
      "Only if you've lost every device with your key and have no recovery key. vemtra makes a new key; clips encrypted with the old one stay unreadable (nobody, including us, can decrypt them). Your other devices will need approving again.",
    resetPlaceholder: 'type "start over"',
    resetConfirm: "start over",
    resetMismatch: 'Type "start over" to confirm',
    cancel: "Cancel",
    submit: "Unlock",
    submitReset: "Make a new key",
    doneReset: "New encryption key made. Approve your other devices from here.",
    done: "This computer is unlocked",
  },
  approval: {
    title: "New device wants your encrypted clips",
    prompt:
      " just signed in to your account and is asking for your encryption key. Only approve it if it's yours and you're using it right now.",
    notMe: "Not me",
    continue: "It's me, continue",
    connecting: (name: string) => ` connecting to ${name}…`,
    sameCode: (name: string) =>
      `Does ${name} show the same code? If it doesn't, someone may be trying to intercept your key.`,
    doesntMatch: "Doesn't match",
    approve: "It matches, approve",
    blocked: "Request blocked",
    approved: (name: string) => `${name} can now read your clips`,
  },
  status: {
    title: "End-to-end encryption is on",
    about:
      "Every clip and file is encrypted on your devices before it leaves them, with a key only your devices hold. vemtra's servers can't read them, and neither can anyone who breaks into them.",
    fingerprint: "key fingerprint ",
    migrating: " encrypting clips saved before encryption was always on…",
    recoveryHeading: " Recovery key (optional)",
    recoveryAbout:
      "If you ever lose every device signed in to vemtra, these 24 words are the only way back into your encrypted clips. Keep them somewhere private, like a password manager. Anyone with them can read your clips.",
    show: "Show recovery key",
    hide: "Hide",
    copy: "Copy",
    copied: "Copied",
    done: "Done",
  },
} as const;

const kDeviceWords: Readonly<Record<DeviceType, string>> = { desktop: "computer", mobile: "phone", web: "browser" };

/** The requesting device's name: its label, or "a phone" and the like. */
export function deviceName(label: string, deviceType: DeviceType): string {
  return label !== "" ? label : `a ${kDeviceWords[deviceType] ?? "computer"}`;
}
