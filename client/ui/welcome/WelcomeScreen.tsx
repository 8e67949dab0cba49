// The first screen of the main window: the typed greeting, then either
// "Continue" for a stored session or "Log in" / "Sign up", and the form.
import { useEffect, useState } from "preact/hooks";
import { getWindow, invoke } from "../../host";
import { ServiceClient, type SessionConfig, type SignInMode } from "../../service";
import {
  continueSession,
  kDefaultServer,
  kResizeMs,
  kSessionExpired,
  kWindowSizes,
  storedServer,
  welcomeKeyAction,
  type Stage,
  type WindowSizeName,
} from "../../session";
import { SignInForm } from "../sign_in/SignInForm";
import { TitleBar } from "../title_bar/TitleBar";
import { useStore } from "../use_store";
import { kWelcomeTexts } from "./texts";
import { TypedLines, useTyping } from "./TypedLines";
import "./welcome.css";

export function resizeWindow(size: WindowSizeName): Promise<void> {
  return invoke("resize_window", { ...kWindowSizes[size], durationMs: kResizeMs }).then(() => undefined);
}

export interface WelcomeScreenProps {
  readonly session: SessionConfig | undefined;
  readonly sessionLoaded: boolean;
  readonly message: string | undefined;
  readonly onSignedIn: (session: SessionConfig) => void;
  readonly onSignOut: () => Promise<void>;
}

export function WelcomeScreen({ session, sessionLoaded, message, onSignedIn, onSignOut }: WelcomeScreenProps) {
  const typing = useTyping();
  const { done } = useStore(typing);
  const [stage, setStage] = useState<Stage>("intro");
  const [mode, setMode] = useState<SignInMode>("login");
  const [notice, setNotice] = useState<string | undefined>();
  const [checking, setChecking] = useState(false);
  const [shownEmail, setShownEmail] = useState(session?.email);

  useEffect(() => setShownEmail(session?.email), [session]);
  useEffect(() => {
    if (!session || session.email !== undefined) return;
    new ServiceClient(session)
      .me()
      .then((me) => me && setShownEmail(me.user.email))
      .catch(() => undefined);
  }, [session]);

  const openForm = async (formMode: SignInMode, formNotice?: string) => {
    setMode(formMode);
    setNotice(formNotice);
    setStage("resizing");
    await resizeWindow("auth").catch(() => undefined);
    setStage("auth");
  };
  const back = async () => {
    setStage("resizing");
    await resizeWindow("welcome").catch(() => undefined);
    setStage("intro");
  };
  const runContinue = async () => {
    if (!session || checking) return;
    setChecking(true);
    const outcome = await continueSession(session, () => new ServiceClient(session).me());
    if (outcome.kind === "main") onSignedIn(outcome.session);
    else {
      await onSignOut();
      await openForm("login", kSessionExpired);
    }
    setChecking(false);
  };

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const key = event.key === "Enter" || event.key === "Escape" ? event.key : "other";
      const action = welcomeKeyAction(key, { animationDone: done, stage, hasSession: session !== undefined });
      if (action === "skip") typing.skip();
      if (action === "none" || action === "skip") return;
      event.preventDefault();
      if (action === "back") void back();
      if (action === "hide") void getWindow().hide();
      if (action === "continue") void runContinue();
    };
    const onPress = () => {
      if (!typing.getSnapshot().done) typing.skip();
    };
    window.addEventListener("keydown", onKey);
    window.addEventListener("mousedown", onPress);
    return () => {
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("mousedown", onPress);
    };
  });

  return (
    <div class="welcome">
      <TitleBar window={getWindow()} />
      <div
        class="welcome-lines"
        onMouseDown={(event) =>
          event.button === 0 &&
          void getWindow()
            .startDragging()
            .catch(() => undefined)
        }
      >
        <TypedLines typing={typing} />
      </div>
      {stage === "intro" && message && <div class="message">{message}</div>}
      {stage === "intro" && done && sessionLoaded && (
        <div class="welcome-actions">
          {session ? (
            <>
              <div class="who appear">
                <span class="dim">{kWelcomeTexts.signedInAs}</span>
                <span class="email">{shownEmail ?? kWelcomeTexts.thisDevice}</span>
                <button type="button" class="link" onClick={() => void onSignOut()}>
                  {kWelcomeTexts.notYou}
                </button>
              </div>
              <button type="button" class="primary appear late" disabled={checking} onClick={() => void runContinue()}>
                {checking ? kWelcomeTexts.checking : kWelcomeTexts.continue} <kbd>↵</kbd>
              </button>
            </>
          ) : (
            <>
              <span />
              <div class="buttons">
                <button type="button" class="primary appear" onClick={() => void openForm("login")}>
                  {kWelcomeTexts.logIn}
                </button>
                <button type="button" class="secondary appear later" onClick={() => void openForm("signup")}>
                  {kWelcomeTexts.signUp}
                </button>
              </div>
            </>
          )}
        </div>
      )}
      {stage === "auth" && (
        <SignInForm
          mode={mode}
          notice={notice}
          initialServer={storedServer(safeLocalStorage(), kDefaultServer)}
          onMode={(next) => {
            setNotice(undefined);
            setMode(next);
          }}
          onBack={() => void back()}
          onSignedIn={onSignedIn}
        />
      )}
    </div>
  );
}

export function safeLocalStorage(): Storage | undefined {
  try {
    return window.localStorage;
  } catch {
    return undefined;
  }
}
