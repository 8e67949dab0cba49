import { describe, expect, it } from "vitest";
import { PassphraseMismatch } from "../../crypto";
import {
  bannerMessage,
  canSubmit,
  errorToast,
  failureText,
  fingerprint,
  initialUnlock,
  runUnlock,
  unlockModes,
  unlockReducer,
  type UnlockState,
} from "./dialog_logic";
import { deviceName } from "./texts";

describe("pairing banner message", () => {
  const base = { legacy: false, keyChanged: false, outgoing: undefined };
  it.each([
    {
      name: "legacy first",
      snap: { ...base, legacy: true, outgoing: { id: "p", denied: true, confirmed: false, code: null } },
      want: "legacy",
    },
    {
      name: "denied",
      snap: { ...base, outgoing: { id: "p", denied: true, confirmed: false, code: "123456" } },
      want: "denied",
    },
    {
      name: "code",
      snap: { ...base, outgoing: { id: "p", denied: false, confirmed: true, code: "123456" } },
      want: "code",
    },
    {
      name: "no code yet",
      snap: { ...base, keyChanged: true, outgoing: { id: "p", denied: false, confirmed: false, code: null } },
      want: "approve",
    },
  ])("$name", ({ snap, want }) => expect(bannerMessage(snap).kind).toBe(want));
});

describe("unlock dialog state", () => {
  it.each([
    { legacy: true, mode: "passphrase", modes: "recovery passphrase reset" },
    { legacy: false, mode: "recovery", modes: "recovery reset" },
  ])("legacy $legacy opens in $mode", ({ legacy, mode, modes }) => {
    expect(initialUnlock(legacy).mode).toBe(mode);
    expect(unlockModes(legacy).join(" ")).toBe(modes);
  });

  it("walks through typing, a failed submit and a mode change", () => {
    let s: UnlockState = initialUnlock(false);
    s = unlockReducer(s, { type: "type", text: "   " });
    expect(canSubmit(s)).toBe(false);
    expect(unlockReducer(s, { type: "submit" })).toBe(s);
    s = unlockReducer(s, { type: "type", text: "words" });
    s = unlockReducer(s, { type: "submit" });
    expect(s.busy).toBe(true);
    // Busy: the mode cannot change under a running unlock.
    expect(unlockReducer(s, { type: "mode", mode: "reset" }).mode).toBe("recovery");
    s = unlockReducer(s, { type: "failed", error: "bad" });
    expect(s).toEqual({ mode: "recovery", text: "words", busy: false, error: "bad" });
    s = unlockReducer(s, { type: "mode", mode: "reset" });
    expect(s).toEqual({ mode: "reset", text: "", busy: false, error: null });
  });

  function engine() {
    const calls: string[] = [];
    return {
      calls,
      recover: async (w: string) => void calls.push(`recover ${w}`),
      unlockWithPassphrase: async (p: string) => void calls.push(`passphrase ${p}`),
      reset: async () => void calls.push("reset"),
    };
  }
  it.each([
    { mode: "recovery" as const, text: "a b", call: "recover a b", done: "This computer is unlocked" },
    { mode: "passphrase" as const, text: "pw", call: "passphrase pw", done: "This computer is unlocked" },
    {
      mode: "reset" as const,
      text: "  Start Over ",
      call: "reset",
      done: "New encryption key made. Approve your other devices from here.",
    },
  ])("$mode submits", async ({ mode, text, call, done }) => {
    const e = engine();
    expect(await runUnlock(e, mode, text)).toBe(done);
    expect(e.calls).toEqual([call]);
  });
  it("start over refuses another text without calling reset", async () => {
    const e = engine();
    await expect(runUnlock(e, "reset", "start")).rejects.toThrow('Type "start over" to confirm');
    expect(e.calls).toEqual([]);
  });
  it.each([
    [new PassphraseMismatch(), "That passphrase doesn't match. Try again."],
    [new Error("Not a recovery key"), "Not a recovery key"],
    ["host text", "host text"],
  ])("failure %o reads %s", (error, text) => expect(failureText(error)).toBe(text));
});

describe("names and fingerprints", () => {
  it.each([
    ["", "mobile", "a phone"],
    ["", "desktop", "a computer"],
    ["", "web", "a browser"],
    ["Work laptop", "mobile", "Work laptop"],
  ] as const)("%s %s → %s", (label, type, name) => expect(deviceName(label, type)).toBe(name));
  it("groups the key id", () => expect(fingerprint("0123456789abcdef0011223344556677")).toBe("0123 4567 89ab cdef"));
});

describe("key errors as toasts", () => {
  const blocked = "That sign-in request failed a security check and was blocked.";
  it.each([
    { name: "a new error while ready", before: null, after: blocked, phase: "ready", want: blocked },
    { name: "the same error again", before: blocked, after: blocked, phase: "ready", want: null },
    { name: "cleared", before: blocked, after: null, phase: "ready", want: null },
    // The key banner and the pairing banner show these.
    { name: "while loading", before: null, after: "Server unreachable", phase: "loading", want: null },
    { name: "while locked", before: null, after: "Pairing request was altered", phase: "locked", want: null },
  ] as const)("$name", ({ before, after, phase, want }) => {
    expect(errorToast({ error: before }, { error: after, phase })).toBe(want);
  });
});
