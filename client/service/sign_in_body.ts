import { z } from "zod";
import { kDeviceTypes } from "./enums";
import { kLimits } from "./limits";
import type { SignInBody } from "./request_bodies";

// The service applies the same rules; checking them here spares a round trip
// and shows the same messages. Rules the service words generically are left
// to the library's default messages, which are the service's wording too.

export type SignInMode = "login" | "signup";

interface PasswordRule {
  readonly min: number;
  /** Undefined keeps the generic message. */
  readonly tooShort?: string;
}

const kPasswordRules: Readonly<Record<SignInMode, PasswordRule>> = {
  signup: { min: kLimits.signupPasswordMin, tooShort: "Password must be at least 8 characters" },
  login: { min: kLimits.loginPasswordMin },
};

export const kInvalidEmailMessage = "Enter a valid email";
/** Shown for a violation that carries no message of its own. */
export const kCheckDetailsMessage = "Check your details";

// Field order and rule order matter: the first violation is the one shown.
function signInSchema(rule: PasswordRule) {
  const password = z.string();
  return z.object({
    email: z.string().trim().toLowerCase().email(kInvalidEmailMessage).max(kLimits.emailMax),
    // Passwords are never trimmed: blanks may be part of them.
    password: (rule.tooShort === undefined ? password.min(rule.min) : password.min(rule.min, rule.tooShort)).max(
      kLimits.passwordMax,
    ),
    deviceType: z.enum(kDeviceTypes),
    deviceLabel: z.string().trim().max(kLimits.deviceLabelMax).optional(),
  });
}

export const signupBodySchema = signInSchema(kPasswordRules.signup);
export const loginBodySchema = signInSchema(kPasswordRules.login);

export type SignInCheck =
  { readonly ok: true; readonly body: SignInBody } | { readonly ok: false; readonly message: string };

/**
 * Checks a sign-up or log-in body before it is sent. On success `body` is the
 * body to send: e-mail trimmed and lower-cased, label trimmed, unknown
 * members dropped. On failure `message` is the first violation's message.
 */
export function checkSignInBody(mode: SignInMode, body: unknown): SignInCheck {
  const schema = mode === "signup" ? signupBodySchema : loginBodySchema;
  const result = schema.safeParse(body);
  if (result.success) return { ok: true, body: withoutUndefined(result.data) };
  return { ok: false, message: result.error.issues[0]?.message || kCheckDetailsMessage };
}

// The schema's output types an absent label as `deviceLabel?: string | undefined`.
function withoutUndefined(data: z.infer<typeof signupBodySchema>): SignInBody {
  const { deviceLabel, ...rest } = data;
  return deviceLabel === undefined ? rest : { ...rest, deviceLabel };
}
