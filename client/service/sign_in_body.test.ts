import { describe, expect, it } from "vitest";
import rules from "../../common/testdata/sign_in_rules.json";
import { checkSignInBody, type SignInMode } from "./sign_in_body";

const good = { email: "user@example.com", password: "correct horse", deviceType: "desktop" } as const;

function messageOf(mode: SignInMode, body: object): string | undefined {
  const result = checkSignInBody(mode, body);
  return result.ok ? undefined : result.message;
}

interface RuleCase {
  readonly mode: SignInMode;
  readonly what: string;
  readonly set?: Readonly<Record<string, unknown>>;
  readonly unset?: readonly string[];
  readonly message: string;
}

// The service's validation tests read the same table.
const kRules = rules as { readonly base: Readonly<Record<string, unknown>>; readonly cases: readonly RuleCase[] };

describe("the shared sign-in rules", () => {
  it.each(kRules.cases.map((c) => [`${c.mode}: ${c.what}`, c] as const))("%s", (_, c) => {
    const body: Record<string, unknown> = { ...kRules.base, ...c.set };
    for (const name of c.unset ?? []) delete body[name];
    expect(messageOf(c.mode, body) ?? "").toBe(c.message);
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
      body: {
        email: "mixed.case@example.com",
        password: "  spaced  ",
        deviceType: "desktop",
        deviceLabel: "Windows desktop",
      },
    });
    // An absent label stays absent rather than becoming undefined.
    expect(checkSignInBody("login", good)).toStrictEqual({ ok: true, body: good });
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
