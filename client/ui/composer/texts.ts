// Every text of the composer and its target menu.
export const kComposerTexts = {
  uploading: "uploading ",
  more: (n: number) => ` · ${n} more`,
  sendingTo: (label: string) => `Sending to: ${label.toLowerCase()}. Click to change.`,
  pickFiles: "Send pictures or files (or drag them onto the window)",
  sending: "sending",
  sent: "sent",
  queued: "queued",
  queuedTip: "You're offline. It sends automatically when the connection is back.",
  waiting: "waiting for key",
  waitingTip: "This computer is still getting its encryption key. It sends automatically once it has it.",
  enter: "↵",
  menuHeading: "send to",
} as const;

export const kMaxTextLength = 100_000;
export const kMaxRows = 5;
export const kSentMs = 1_500;
export const kQueuedMs = 3_000;
