import "./dialogs.css";
import type { JSX } from "preact";
import { useState } from "preact/hooks";
import { Icon, Spinner } from "../../ui/shared/icons";
import { failureText, fingerprint, splitWords } from "./dialog_logic";
import { DialogFrame, ErrorLine } from "../../ui/shared/DialogFrame";
import type { KeyEnginePort, KeySnapshot } from "./ports";
import { kDialogTexts } from "./texts";

export interface StatusDialogProps {
  readonly snapshot: KeySnapshot;
  readonly engine: Pick<KeyEnginePort, "recoveryWords">;
  /** The Client's own clipboard write, so the words never become a clip. */
  readonly copyText: (text: string) => Promise<void>;
  readonly onClose: () => void;
}

export function StatusDialog({ snapshot, engine, copyText, onClose }: StatusDialogProps): JSX.Element {
  const t = kDialogTexts.status;
  const [words, setWords] = useState<readonly string[] | null>(null);
  const [copied, setCopied] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const keyId = snapshot.ring.account?.keyId;

  const show = async () => {
    setError(null);
    try {
      setWords(splitWords(await engine.recoveryWords()));
    } catch (failure) {
      setError(failureText(failure));
    }
  };
  const copy = async () => {
    if (!words) return;
    setError(null);
    try {
      await copyText(words.join(" "));
      setCopied(true);
    } catch (failure) {
      setError(failureText(failure));
    }
  };

  return (
    <DialogFrame title={t.title} icon="shieldCheck" busy={false} onClose={onClose}>
      <p class="dialog-text">{t.about}</p>
      {keyId && (
        <p class="fingerprint">
          <span class="dim">{t.fingerprint}</span>
          <span class="muted">{fingerprint(keyId)}</span>
        </p>
      )}
      {snapshot.migrating && (
        <p class="dialog-waiting">
          <Spinner />
          {t.migrating}
        </p>
      )}
      <div class="recovery-box">
        <div class="recovery-heading">
          <Icon name="shieldAlert" size={13} />
          {t.recoveryHeading}
        </div>
        <p class="recovery-about">{t.recoveryAbout}</p>
        {words === null ? (
          <button class="bordered" onClick={() => void show()}>
            {t.show}
          </button>
        ) : (
          <>
            <ol class="word-grid">
              {words.map((word, i) => (
                <li key={i}>
                  <span class="word-number">{i + 1}</span>
                  <span>{word}</span>
                </li>
              ))}
            </ol>
            <div class="dialog-buttons">
              <button class="secondary" onClick={() => setWords(null)}>
                {t.hide}
              </button>
              <button class="primary" onClick={() => void copy()}>
                <Icon name={copied ? "check" : "copy"} size={12} />
                {copied ? t.copied : t.copy}
              </button>
            </div>
          </>
        )}
      </div>
      <ErrorLine error={error} />
      <div class="dialog-buttons">
        <button class="primary" onClick={onClose}>
          {t.done}
        </button>
      </div>
    </DialogFrame>
  );
}
