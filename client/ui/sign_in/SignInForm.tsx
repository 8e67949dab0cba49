// Log in or sign up against the chosen server.
import { useEffect, useRef, useState } from "preact/hooks";
import type { SessionConfig, SignInMode } from "../../service";
import { submitSignIn } from "../../session";
import { ServerChooser } from "./ServerChooser";
import { kFormTexts, otherMode } from "./texts";
import "./sign_in.css";

export interface SignInFormProps {
  readonly mode: SignInMode;
  readonly notice: string | undefined;
  readonly initialServer: string;
  readonly onMode: (mode: SignInMode) => void;
  readonly onBack: () => void;
  readonly onSignedIn: (session: SessionConfig) => void;
}

export function SignInForm({ mode, notice, initialServer, onMode, onBack, onSignedIn }: SignInFormProps) {
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [server, setServer] = useState(initialServer);
  const [error, setError] = useState<string | undefined>();
  const [busy, setBusy] = useState(false);
  const emailField = useRef<HTMLInputElement>(null);
  useEffect(() => emailField.current?.focus(), []);

  const submit = async (event: Event) => {
    event.preventDefault();
    if (busy) return;
    setBusy(true);
    setError(undefined);
    const outcome = await submitSignIn({ mode, email, password, server }, navigator.userAgent);
    if (outcome.ok) {
      onSignedIn(outcome.session);
      return;
    }
    setError(outcome.error);
    setBusy(false);
  };

  return (
    <form class="sign-in appear" noValidate onSubmit={(event) => void submit(event)}>
      <div class="sign-in-head">
        <h1>{kFormTexts.heading[mode]}</h1>
        <button type="button" class="link" onClick={onBack}>
          {kFormTexts.back} <kbd>esc</kbd>
        </button>
      </div>
      {notice && <p class="notice">{notice}</p>}
      <label class="field">
        <span class="field-label">{kFormTexts.email}</span>
        <input
          ref={emailField}
          type="email"
          value={email}
          placeholder={kFormTexts.emailPlaceholder}
          spellcheck={false}
          autocomplete="username"
          onInput={(event) => setEmail(event.currentTarget.value)}
        />
      </label>
      <label class="field">
        <span class="field-label">
          {kFormTexts.password}
          {mode === "signup" && <span class="hint">{kFormTexts.passwordHint}</span>}
        </span>
        <input
          type="password"
          value={password}
          autocomplete={mode === "signup" ? "new-password" : "current-password"}
          onInput={(event) => setPassword(event.currentTarget.value)}
        />
      </label>
      <p class="error-line">
        {error !== undefined && (
          <>
            <span class="dim">{kFormTexts.errorPrefix}</span> {error}
          </>
        )}
      </p>
      <button type="submit" class="primary" disabled={busy}>
        {busy ? kFormTexts.busy[mode] : kFormTexts.submit[mode]}
      </button>
      <div class="sign-in-foot">
        <span class="muted">
          {kFormTexts.switchPrompt[mode]}
          <button
            type="button"
            class="link accent"
            onClick={() => {
              setError(undefined);
              onMode(otherMode(mode));
            }}
          >
            {kFormTexts.switchLink[mode]}
          </button>
        </span>
        <ServerChooser server={server} onChange={setServer} />
      </div>
    </form>
  );
}
