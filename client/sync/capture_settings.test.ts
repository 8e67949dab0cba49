import { describe, expect, it } from "vitest";
import { FakeClock } from "../base/testing";
import { CaptureSettings, type CaptureHost } from "./capture_settings";
import { kDefaultExcludedPrograms, kExcludedProgramsKey } from "./excluded_programs";
import type { TextStorage } from "./outbox";
import { kPauseKey, kShortPauseMs, type PauseRequest } from "./pause";

const start = new Date(2026, 11, 14, 14, 3).getTime();

/** A run of the Client: the host it tells, its tray, its clock and its timers. */
function world(storage: Map<string, string> = new Map()) {
  const clock = new FakeClock(start);
  const told: string[] = [];
  let tray: (request: PauseRequest) => void = () => undefined;
  const host: CaptureHost = {
    setRules: async (paused, excluded) => void told.push(`rules ${paused} ${excluded.join(",")}`),
    setTooltip: async (text) => void told.push(`tooltip ${text}`),
    onTrayItem: (handler) => {
      tray = handler;
      return () => (tray = () => undefined);
    },
  };
  const store: TextStorage = {
    getItem: (key) => storage.get(key) ?? null,
    setItem: (key, value) => void storage.set(key, value),
    removeItem: (key) => void storage.delete(key),
  };
  const settings = new CaptureSettings({ storage: store, host, clock });
  return {
    settings,
    storage,
    told,
    tray: (request: PauseRequest) => tray(request),
    /** Moves the clock on, running the timers that come due. */
    advance: (ms: number) => clock.advanceSync(ms),
  };
}

describe("capture settings", () => {
  it("tell the host at start: not paused, the built-in list", () => {
    const w = world();
    w.settings.start();
    expect(w.told).toEqual([`rules false ${kDefaultExcludedPrograms.join(",")}`, "tooltip vemtra"]);
  });

  it("take the tray's items, and keep a pause until resumed across a restart", () => {
    const w = world();
    w.settings.start();
    w.tray("pause-until-resumed");
    expect(w.told.slice(-2)).toEqual([
      `rules true ${kDefaultExcludedPrograms.join(",")}`,
      "tooltip vemtra · paused until you resume",
    ]);
    w.settings.dispose();

    const again = world(w.storage);
    again.settings.start();
    expect(again.told[0]).toMatch(/^rules true /);
    again.tray("resume");
    expect(again.told.slice(-2)).toEqual([`rules false ${kDefaultExcludedPrograms.join(",")}`, "tooltip vemtra"]);
    expect(again.storage.has(kPauseKey)).toBe(false);
  });

  it("end a 10-minute pause on their own at its time", () => {
    const w = world();
    w.settings.start();
    w.settings.pause("pause-10-minutes");
    expect(w.told.at(-1)).toBe("tooltip vemtra · paused until 14:13");
    w.advance(kShortPauseMs - 1);
    expect(w.settings.getSnapshot().pause.kind).toBe("until");
    w.advance(1);
    expect(w.settings.getSnapshot().pause.kind).toBe("off");
    expect(w.told.slice(-2)).toEqual([`rules false ${kDefaultExcludedPrograms.join(",")}`, "tooltip vemtra"]);
    expect(w.storage.has(kPauseKey)).toBe(false);
  });

  it("a resume replaces the timed pause: its timer changes nothing later", () => {
    const w = world();
    w.settings.start();
    w.settings.pause("pause-10-minutes");
    w.settings.pause("pause-until-resumed");
    w.advance(kShortPauseMs);
    expect(w.settings.getSnapshot().pause.kind).toBe("untilResumed");
  });

  it("store and tell every change of the list; the same change twice tells once", () => {
    const w = world();
    w.settings.start();
    const before = w.told.length;
    w.settings.exclude("SecretKeeper");
    w.settings.exclude("secretkeeper");
    w.settings.include("keeweb");
    expect(w.told.slice(before).filter((t) => t.startsWith("rules"))).toEqual([
      `rules false ${[...kDefaultExcludedPrograms, "SecretKeeper"].join(",")}`,
      `rules false ${[...kDefaultExcludedPrograms.filter((p) => p !== "keeweb"), "SecretKeeper"].join(",")}`,
    ]);
    expect(JSON.parse(w.storage.get(kExcludedProgramsKey) ?? "")).toEqual(w.settings.getSnapshot().excluded);
  });

  it("work on for the session when local storage refuses", () => {
    const refusing = new CaptureSettings({
      storage: {
        getItem: () => {
          throw new Error("denied");
        },
        setItem: () => {
          throw new Error("full");
        },
        removeItem: () => undefined,
      },
      host: { setRules: async () => undefined, setTooltip: async () => undefined, onTrayItem: () => () => undefined },
      clock: new FakeClock(start),
    });
    refusing.pause("pause-until-resumed");
    refusing.exclude("SecretKeeper");
    expect(refusing.getSnapshot().pause.kind).toBe("untilResumed");
    expect(refusing.getSnapshot().excluded).toEqual(kDefaultExcludedPrograms.concat("SecretKeeper"));
  });
});
