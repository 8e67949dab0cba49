// The sign-in form's texts, in one place.
import type { SignInMode } from "../../service";

export const kFormTexts = {
  heading: { login: "Log in", signup: "Create an account" },
  submit: { login: "Log in", signup: "Create account" },
  busy: { login: "Logging in…", signup: "Creating account…" },
  switchPrompt: { login: "no account? ", signup: "have an account? " },
  switchLink: { login: "sign up", signup: "log in" },
  back: "back",
  email: "email",
  password: "password",
  passwordHint: "min 8 chars",
  errorPrefix: "error:",
  server: "server: ",
  changeServer: "Change server",
  emailPlaceholder: "you@example.com",
} as const satisfies Record<string, unknown>;

export const otherMode = (mode: SignInMode): SignInMode => (mode === "login" ? "signup" : "login");
