// The rules of the welcome and sign-in screens as pure functions: which
// stage follows which event, the device a sign-in reports, the form's
// submission and the continue step's outcome.
import {
  ApiError,
  AuthClient,
  checkSignInBody,
  type SessionConfig,
  type SignInMode,
  type SignInResult,
} from "../service";

export type Screen = "welcome" | "main";
export type Stage = "intro" | "resizing" | "auth";

/** Window sizes of the screens, applied with a 280 ms animation. */
export const kWindowSizes = {
  welcome: { width: 520, height: 300, resizable: false },
  auth: { width: 520, height: 470, resizable: false },
  main: { width: 440, height: 600, resizable: true, minWidth: 360, minHeight: 420 },
} as const;
export type WindowSizeName = keyof typeof kWindowSizes;
export const kResizeMs = 280;
export const kFadeWaitMs = 160;

export const kSessionExpired = "Session expired. Log in again.";
export const kSomethingWrong = "Something went wrong";

/** How the other devices name this computer, after the system its web view reports. */
export function deviceLabel(userAgent: string): string {
  if (userAgent.includes("Mac")) return "Mac desktop";
  if (userAgent.includes("Linux")) return "Linux desktop";
  return "Windows desktop";
}

/** What the form submits, before the rules of the service's bodies are checked. */
export function signInBody(email: string, password: string, userAgent: string) {
  return { email, password, deviceType: "desktop" as const, deviceLabel: deviceLabel(userAgent) };
}

export type SubmitOutcome =
  { readonly ok: true; readonly session: SessionConfig } | { readonly ok: false; readonly error: string };

type SignIn = (
  apiUrl: string,
  mode: SignInMode,
  body: Parameters<AuthClient["login"]>[0],
) => Promise<SignInResult | undefined>;

export const serviceSignIn: SignIn = (apiUrl, mode, body) => {
  const auth = new AuthClient(apiUrl);
  return mode === "signup" ? auth.signup(body) : auth.login(body);
};

/**
 * Checks the form and signs in. A rule violation answers its message without
 * a request; a refusal answers the service's message.
 */
export async function submitSignIn(
  form: { readonly mode: SignInMode; readonly email: string; readonly password: string; readonly server: string },
  userAgent: string,
  signIn: SignIn = serviceSignIn,
): Promise<SubmitOutcome> {
  const checked = checkSignInBody(form.mode, signInBody(form.email, form.password, userAgent));
  if (!checked.ok) return { ok: false, error: checked.message };
  const apiUrl = form.server.trim();
  try {
    const answer = await signIn(apiUrl, form.mode, checked.body);
    if (!answer?.token) return { ok: false, error: kSomethingWrong };
    return { ok: true, session: { apiUrl, token: answer.token, email: answer.user.email } };
  } catch (error) {
    return { ok: false, error: (error instanceof Error && error.message) || kSomethingWrong };
  }
}

export type ContinueOutcome = { readonly kind: "main"; readonly session: SessionConfig } | { readonly kind: "expired" };

/**
 * Checks a stored session with `me`: a 401 means it expired; any other
 * failure (the service away) opens the main screen with it unchanged.
 */
export async function continueSession(
  session: SessionConfig,
  me: () => Promise<{ readonly user: { readonly email: string } } | undefined>,
): Promise<ContinueOutcome> {
  try {
    const info = await me();
    return { kind: "main", session: info ? { ...session, email: info.user.email } : session };
  } catch (error) {
    if (error instanceof ApiError && error.status === 401) return { kind: "expired" };
    return { kind: "main", session };
  }
}

/** The host and port of the server text, or the text itself when it is not a URL. */
export function serverHost(server: string): string {
  try {
    return new URL(server.trim()).host || server;
  } catch {
    return server;
  }
}

export type WelcomeKey = "Enter" | "Escape" | "other";

export type WelcomeAction = "skip" | "back" | "hide" | "continue" | "none";

/** The welcome screen's one key handler, as a pure function of its state. */
export function welcomeKeyAction(
  key: WelcomeKey,
  state: { readonly animationDone: boolean; readonly stage: Stage; readonly hasSession: boolean },
): WelcomeAction {
  if (!state.animationDone) return "skip";
  if (state.stage === "resizing") return "none";
  if (key === "Escape") return state.stage === "auth" ? "back" : "hide";
  if (key === "Enter" && state.stage === "intro" && state.hasSession) return "continue";
  return "none";
}
