import { describe, expect, test } from "vitest";
import { afterWait, followsAtOnce, kEarlyEmptyLimit, kWaitSeconds, type FeedMode } from "./feed_wait";

const late = kWaitSeconds * 1000;
const early = 50;

describe("afterWait", () => {
  test.each<[string, FeedMode, { waits: boolean; empty: boolean; elapsedMs: number }, FeedMode]>([
    [
      "a service without the header ticks",
      { kind: "probing" },
      { waits: false, empty: false, elapsedMs: early },
      { kind: "ticking" },
    ],
    [
      "news at once is what waiting is for",
      { kind: "probing" },
      { waits: true, empty: false, elapsedMs: early },
      { kind: "waiting", earlyEmpties: 0 },
    ],
    [
      "an empty page at the wait's end",
      { kind: "waiting", earlyEmpties: 0 },
      { waits: true, empty: true, elapsedMs: late },
      { kind: "waiting", earlyEmpties: 0 },
    ],
    [
      "one early empty page (a pairing step) is counted",
      { kind: "waiting", earlyEmpties: 0 },
      { waits: true, empty: true, elapsedMs: early },
      { kind: "waiting", earlyEmpties: 1 },
    ],
    [
      "news resets the count",
      { kind: "waiting", earlyEmpties: 2 },
      { waits: true, empty: false, elapsedMs: early },
      { kind: "waiting", earlyEmpties: 0 },
    ],
    [
      "a run of early empty pages (a pairing's steps, or a service that answers at once) is not given up on",
      { kind: "waiting", earlyEmpties: kEarlyEmptyLimit - 1 },
      { waits: true, empty: true, elapsedMs: early },
      { kind: "waiting", earlyEmpties: kEarlyEmptyLimit },
    ],
    [
      "a wait that runs its course after such a run resets the count",
      { kind: "waiting", earlyEmpties: kEarlyEmptyLimit + 4 },
      { waits: true, empty: true, elapsedMs: late },
      { kind: "waiting", earlyEmpties: 0 },
    ],
    [
      "ticking stays for the session",
      { kind: "ticking" },
      { waits: true, empty: false, elapsedMs: early },
      { kind: "ticking" },
    ],
  ])("%s", (_name, mode, answer, next) => {
    expect(afterWait(mode, answer)).toEqual(next);
  });
});

describe("followsAtOnce", () => {
  test.each<[FeedMode, boolean]>([
    [{ kind: "probing" }, true],
    [{ kind: "waiting", earlyEmpties: 0 }, true],
    [{ kind: "waiting", earlyEmpties: kEarlyEmptyLimit - 1 }, true],
    [{ kind: "waiting", earlyEmpties: kEarlyEmptyLimit }, false],
    [{ kind: "ticking" }, false],
  ])("%j → %s", (mode, atOnce) => {
    expect(followsAtOnce(mode)).toBe(atOnce);
  });
});
