import { describe, expect, it } from "vitest";
import {
  currentPause,
  isPaused,
  kNotPaused,
  kShortPauseMs,
  pauseRecord,
  pauseText,
  readPauseRecord,
  requestPause,
  trayTooltip,
  type Pause,
} from "./pause";

// 14 December 2026, 14:03 on this computer's clock.
const now = new Date(2026, 11, 14, 14, 3).getTime();

describe("pause requests", () => {
  it.each([
    { request: "pause-10-minutes", pause: { kind: "until", until: now + kShortPauseMs } },
    { request: "pause-until-resumed", pause: { kind: "untilResumed" } },
    { request: "resume", pause: { kind: "off" } },
  ] as const)("$request", ({ request, pause }) => {
    expect(requestPause(request, now)).toEqual(pause);
  });

  it("a timed pause ends at its time, not a moment later", () => {
    const pause = requestPause("pause-10-minutes", now);
    expect(isPaused(pause, now + kShortPauseMs - 1)).toBe(true);
    expect(isPaused(pause, now + kShortPauseMs)).toBe(false);
    expect(currentPause(pause, now + kShortPauseMs)).toBe(kNotPaused);
    expect(isPaused({ kind: "untilResumed" }, Number.MAX_SAFE_INTEGER)).toBe(true);
  });
});

describe("the stored pause", () => {
  it.each<{ stored: string | null; read: Pause; why: string }>([
    { stored: '{"kind":"untilResumed"}', read: { kind: "untilResumed" }, why: "until I resume survives a restart" },
    {
      stored: `{"kind":"until","until":${now + 60_000}}`,
      read: { kind: "until", until: now + 60_000 },
      why: "a timed pause not over",
    },
    {
      stored: `{"kind":"until","until":${now - 1}}`,
      read: kNotPaused,
      why: "a timed pause over while the program was closed",
    },
    { stored: '{"kind":"until","until":"soon"}', read: kNotPaused, why: "a time that is not a number" },
    { stored: '{"kind":"forever"}', read: kNotPaused, why: "an unknown kind" },
    { stored: "not json", read: kNotPaused, why: "an unreadable record" },
    { stored: "null", read: kNotPaused, why: "a record that is not an object" },
    { stored: null, read: kNotPaused, why: "nothing stored" },
  ])("$why", ({ stored, read }) => {
    expect(readPauseRecord(stored, now)).toEqual(read);
  });

  it("is written back as it is read, and not at all when capture runs", () => {
    for (const pause of [requestPause("pause-10-minutes", now), requestPause("pause-until-resumed", now)]) {
      expect(readPauseRecord(pauseRecord(pause), now)).toEqual(pause);
    }
    expect(pauseRecord(kNotPaused)).toBeNull();
  });
});

describe("what the status line and the tray say", () => {
  it.each([
    { pause: kNotPaused, line: null, tooltip: "vemtra" },
    {
      pause: requestPause("pause-10-minutes", now),
      line: "paused until 14:13",
      tooltip: "vemtra · paused until 14:13",
    },
    { pause: { kind: "until", until: now - 1 } as const, line: null, tooltip: "vemtra" },
    {
      pause: requestPause("pause-until-resumed", now),
      line: "paused until you resume",
      tooltip: "vemtra · paused until you resume",
    },
  ])("$tooltip", ({ pause, line, tooltip }) => {
    expect(pauseText(pause, now)).toBe(line);
    expect(trayTooltip(pause, now)).toBe(tooltip);
  });

  it("writes hours and minutes with two digits each", () => {
    expect(pauseText({ kind: "until", until: new Date(2026, 11, 15, 0, 5).getTime() }, now)).toBe("paused until 00:05");
  });
});
