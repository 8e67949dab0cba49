// The capture pause as plain data: whether copies are taken now, what a
// pause request makes of it, how it is kept in local storage and how it
// reads on screen. Time is passed in.

export const kPauseKey = "vemtra.capturePause";
export const kShortPauseMs = 10 * 60_000;

export type Pause =
  | { readonly kind: "off" }
  /** Until this time (milliseconds since the epoch). */
  | { readonly kind: "until"; readonly until: number }
  | { readonly kind: "untilResumed" };

/** What the tray and the account menu ask for. */
export type PauseRequest = "pause-10-minutes" | "pause-until-resumed" | "resume";

export const kNotPaused: Pause = { kind: "off" };

export function requestPause(request: PauseRequest, now: number): Pause {
  switch (request) {
    case "pause-10-minutes":
      return { kind: "until", until: now + kShortPauseMs };
    case "pause-until-resumed":
      return { kind: "untilResumed" };
    case "resume":
      return kNotPaused;
  }
}

/** The pause as it stands at `now`: a timed pause that has run out is off. */
export function currentPause(pause: Pause, now: number): Pause {
  return pause.kind === "until" && pause.until <= now ? kNotPaused : pause;
}

export function isPaused(pause: Pause, now: number): boolean {
  return currentPause(pause, now).kind !== "off";
}

/** The stored record of a pause; null: nothing is stored (not paused). */
export function pauseRecord(pause: Pause): string | null {
  return pause.kind === "off" ? null : JSON.stringify(pause);
}

/** A stored record read back at `now`; anything unreadable or run out is no pause. */
export function readPauseRecord(text: string | null | undefined, now: number): Pause {
  if (!text) return kNotPaused;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return kNotPaused;
  }
  if (typeof value !== "object" || value === null) return kNotPaused;
  const record = value as { kind?: unknown; until?: unknown };
  if (record.kind === "untilResumed") return { kind: "untilResumed" };
  if (record.kind === "until" && typeof record.until === "number" && Number.isFinite(record.until)) {
    return currentPause({ kind: "until", until: record.until }, now);
  }
  return kNotPaused;
}

/** Hours and minutes of `time` on this computer's clock, as "14:03". */
export function clockTime(time: number): string {
  const at = new Date(time);
  return `${String(at.getHours()).padStart(2, "0")}:${String(at.getMinutes()).padStart(2, "0")}`;
}

/** What the status line and the tray say of a pause; null while not paused. */
export function pauseText(pause: Pause, now: number): string | null {
  const current = currentPause(pause, now);
  switch (current.kind) {
    case "off":
      return null;
    case "until":
      return `paused until ${clockTime(current.until)}`;
    case "untilResumed":
      return "paused until you resume";
  }
}

/** The tray icon's tooltip: the product's name, and the pause when there is one. */
export function trayTooltip(pause: Pause, now: number): string {
  const paused = pauseText(pause, now);
  return paused === null ? "vemtra" : `vemtra · ${paused}`;
}
