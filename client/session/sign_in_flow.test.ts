import { describe, expect, test, vi } from "vitest";
import { FakeClock } from "../base/testing";
import { ApiError } from "../service";
import { continueSession, deviceLabel, serverHost, submitSignIn, welcomeKeyAction, type Stage } from "./sign_in_flow";
import { nextDelay, shownLines, TypingAnimation, typingSkipped, typingStart, typingStep } from "./typing_animation";

describe("typing animation", () => {
  const lines = ["ab", "c d"];

  test("walks every character and line, then stops", () => {
    const shown: string[] = [];
    let state = typingStart(lines);
    while (!state.done) {
      state = typingStep(lines, state);
      shown.push(shownLines(lines, state).join("|") + (state.typing ? "*" : ""));
    }
    expect(shown).toEqual(["a|*", "ab|*", "ab|", "ab|c*", "ab|c *", "ab|c d*"]);
    expect(typingStep(lines, state)).toBe(state);
  });

  // [position before the step, r, delay]
  const delays: [string, [number, number], number, number][] = [
    ["the first character waits the start delay", [0, 0], 0.5, 450],
    ["a character: 40 + r × 60", [0, 1], 0, 40],
    ["r close to 1", [0, 1], 0.999, 40 + 0.999 * 60],
    ["end of a line: the line pause", [0, 2], 0.3, 420],
    ["first character of line 2: 40 to 100 ms", [1, 0], 1 / 3, 60],
    ["after a shown space: 50 ms more", [1, 2], 0, 90],
  ];
  test.each(delays)("%s", (_name, [line, count], r, delay) => {
    expect(nextDelay(lines, { line, count, typing: false, done: false }, r)).toBeCloseTo(delay);
  });

  test("skip jumps to done with the typing flag clear", () => {
    expect(typingSkipped(lines)).toEqual({ line: 1, count: 3, typing: false, done: true });
    expect(shownLines(lines, typingSkipped(lines))).toEqual(lines);
  });
});

describe("welcome keys", () => {
  // [key, done, stage, session, action]
  const cases: [string, "Enter" | "Escape" | "other", boolean, Stage, boolean, string][] = [
    ["any key skips the animation", "Enter", false, "intro", true, "skip"],
    ["Enter with a session continues", "Enter", true, "intro", true, "continue"],
    ["Enter without a session does nothing", "Enter", true, "intro", false, "none"],
    ["Escape in the form goes back", "Escape", true, "auth", false, "back"],
    ["Escape on the intro hides the window", "Escape", true, "intro", true, "hide"],
    ["keys do nothing while resizing", "Escape", true, "resizing", true, "none"],
  ];
  test.each(cases)("%s", (_name, key, animationDone, stage, hasSession, action) => {
    expect(welcomeKeyAction(key, { animationDone, stage, hasSession })).toBe(action);
  });
});

describe("sign-in submission", () => {
  const form = { mode: "login" as const, email: " Me@Example.COM ", password: "pw", server: " http://svc:8790/ " };

  test.each([
    [
      "a 7-character sign-up password",
      { mode: "signup" as const, password: "1234567" },
      "Password must be at least 8 characters",
    ],
    ["an empty log-in password", { password: "" }, "String must contain at least 1 character(s)"],
    ["a bad address", { email: "nope" }, "Enter a valid email"],
  ])("%s is refused without a request", async (_name, change, message) => {
    const signIn = vi.fn();
    expect(await submitSignIn({ ...form, ...change }, "X11", signIn)).toEqual({ ok: false, error: message });
    expect(signIn).not.toHaveBeenCalled();
  });

  test("sends the checked body to the trimmed server and keeps the answer's e-mail", async () => {
    const signIn = vi.fn().mockResolvedValue({ token: "t", user: { email: "me@example.com" } });
    const outcome = await submitSignIn(form, "Macintosh", signIn);
    expect(signIn).toHaveBeenCalledWith("http://svc:8790/", "login", {
      email: "me@example.com",
      password: "pw",
      deviceType: "desktop",
      deviceLabel: "Mac desktop",
    });
    expect(outcome).toEqual({ ok: true, session: { apiUrl: "http://svc:8790/", token: "t", email: "me@example.com" } });
  });

  test.each([
    ["the service's refusal", new ApiError("Invalid email or password", 401, "x"), "Invalid email or password"],
    ["a failure without a message", new Error(""), "Something went wrong"],
  ])("%s is shown", async (_name, failure, error) => {
    expect(await submitSignIn(form, "", () => Promise.reject(failure))).toEqual({ ok: false, error });
  });

  test("device label and server host", () => {
    expect(deviceLabel("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15")).toBe("Linux desktop");
    expect(deviceLabel("Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15")).toBe("Mac desktop");
    expect(deviceLabel("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36")).toBe("Windows desktop");
    expect(serverHost("http://127.0.0.1:8790/")).toBe("127.0.0.1:8790");
    expect(serverHost("not a url")).toBe("not a url");
  });
});

describe("continue", () => {
  const session = { apiUrl: "http://svc", token: "t", email: "old@x.y" };
  test.each([
    [
      "success takes the service's e-mail",
      () => Promise.resolve({ user: { email: "new@x.y" } }),
      { kind: "main", session: { ...session, email: "new@x.y" } },
    ],
    [
      "a 401 means expired",
      () => Promise.reject(new ApiError("Unauthorized", 401, "unauthorized")),
      { kind: "expired" },
    ],
    [
      "the service away opens the main screen offline",
      () => Promise.reject(new ApiError("Server unreachable", 0, "network")),
      { kind: "main", session },
    ],
  ])("%s", async (_name, me, outcome) => {
    expect(await continueSession(session, me)).toEqual(outcome);
  });
});

describe("typing animation in time", () => {
  test("first character at 450 ms, the typing flag drops 400 ms after the last one, skip ends it", () => {
    const clock = new FakeClock();
    const typing = new TypingAnimation(["ab", "c"], clock, () => 0);
    typing.start();
    clock.advanceSync(449);
    expect(typing.getSnapshot().count).toBe(0);
    clock.advanceSync(1);
    expect(typing.getSnapshot()).toMatchObject({ count: 1, typing: true });
    clock.advanceSync(40);
    expect(typing.getSnapshot()).toMatchObject({ count: 2, typing: true });
    clock.advanceSync(399);
    expect(typing.getSnapshot().typing).toBe(true);
    clock.advanceSync(1);
    expect(typing.getSnapshot().typing).toBe(false);
    typing.skip();
    expect(typing.getSnapshot()).toEqual({ line: 1, count: 1, typing: false, done: true });
    clock.advanceSync(5_000);
    expect(typing.getSnapshot().done).toBe(true);
  });
});
