import { describe, expect, it } from "vitest";
import { checkSignInBody, type SignInMode } from "./sign_in_body";

const good = { email: "user@example.com", password: "correct horse", deviceType: "desktop" } as const;

function messageOf(mode: SignInMode, body: object): string | undefined {
  const result = checkSignInBody(mode, body);
  return result.ok ? undefined : result.message;
}

describe("e-mail form", () => {
  it.each([
    "a@b.co",
    "first.last@sub.example.org",
    "o'neil@example.io",
    "a+tag@example.io",
    "a-b_c@x-y.io",
    "UPPER@EXAMPLE.COM",
    "1@2a.bc",
    "a@b-.co", // a label may end in a hyphen
    "  padded@example.com  ", // trimmed before the test
  ])("accepts %j", (email) => {
    expect(messageOf("login", { ...good, email })).toBeUndefined();
  });

  it.each([
    ".a@b.co", // local part begins with a dot
    "a.@b.co", // ends with a dot
    "a'@b.co", // ends with an apostrophe
    "a..b@c.co", // two dots in a row
    "a@b..co",
    "a@b.c", // final label of one letter
    "a@b.c1", // final label with a digit
    "a@-b.co", // label beginning with a hyphen
    "a@b", // no final label
    "a@b.co.", // trailing dot
    "a b@c.co",
    "a!b@c.co",
    "@b.co",
    "a@@b.co",
    "a@b_c.co",
    "ü@b.co",
    "",
  ])("refuses %j with the form's message", (email) => {
    expect(messageOf("login", { ...good, email })).toBe("Enter a valid email");
  });
});

describe("checkSignInBody", () => {
  it("gives back the body to send: e-mail trimmed and lower-cased, label trimmed, password as typed", () => {
    const typed = {
      email: "  Mixed.Case@Example.COM ",
      password: "  spaced  ",
      deviceType: "desktop",
      deviceLabel: " Windows desktop ",
      extra: "dropped",
    };
    expect(checkSignInBody("signup", typed)).toStrictEqual({
      ok: true,
      body: { email: "mixed.case@example.com", password: "  spaced  ", deviceType: "desktop", deviceLabel: "Windows desktop" },
    });
    // An absent label stays absent rather than becoming undefined.
    expect(checkSignInBody("login", good)).toStrictEqual({ ok: true, body: good });
  });

  it.each<[SignInMode, string, object, string]>([
    ["signup", "a 7-character password", { password: "1234567" }, "Password must be at least 8 characters"],
    ["login", "an empty password", { password: "" }, "String must contain at least 1 character(s)"],
    ["signup", "a 201-character password", { password: "p".repeat(201) }, "String must contain at most 200 character(s)"],
    ["login", "a 201-character password", { password: "p".repeat(201) }, "String must contain at most 200 character(s)"],
    [
      "login",
      "a 255-character e-mail",
      { email: `${"a".repeat(243)}@example.com` },
      "String must contain at most 254 character(s)",
    ],
    ["signup", "a 101-character label", { deviceLabel: "d".repeat(101) }, "String must contain at most 100 character(s)"],
    // The first field's first broken rule wins.
    ["signup", "a bad e-mail and a short password", { email: "nope", password: "1" }, "Enter a valid email"],
    ["login", "an e-mail both too long and malformed", { email: `${"a".repeat(260)}@x` }, "Enter a valid email"],
  ])("%s: refuses %s", (mode, _, change, message) => {
    expect(messageOf(mode, { ...good, ...change })).toBe(message);
  });

  it.each<[SignInMode, object]>([
    ["signup", { password: "12345678" }], // exactly 8
    ["login", { password: "1" }],
    ["login", { password: "p".repeat(200) }],
    ["login", { email: ` ${"a".repeat(242)}@example.com ` }], // 254 after trimming
    ["login", { deviceLabel: ` ${"d".repeat(100)} ` }], // 100 after trimming
    ["login", { deviceType: "mobile" }],
    ["login", { deviceType: "web" }],
  ])("%s: accepts the bound %j", (mode, change) => {
    expect(messageOf(mode, { ...good, ...change })).toBeUndefined();
  });

  it("refuses an unknown device type and a body that is not an object", () => {
    expect(checkSignInBody("login", { ...good, deviceType: "tablet" }).ok).toBe(false);
    expect(checkSignInBody("login", null).ok).toBe(false);
  });

  it("leaves its input unchanged", () => {
    const typed = { ...good, email: " A@B.CO " };
    checkSignInBody("login", typed);
    expect(typed.email).toBe(" A@B.CO ");
  });
});
