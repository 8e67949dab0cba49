import "./dialogs.css";
import type { JSX } from "preact";
import { useEffect, useReducer, useRef } from "preact/hooks";
import { Spinner } from "../../ui/shared/icons";
import { canSubmit, failureText, initialUnlock, runUnlock, unlockModes, unlockReducer } from "./dialog_logic";
import { DialogFrame, ErrorLine } from "../../ui/shared/DialogFrame";
import type { KeyEnginePort } from "./ports";
import { kDialogTexts } from "./texts";

export interface UnlockDialogProps {
  readonly legacy: boolean;
  readonly engine: Pick<KeyEnginePort, "recover" | "unlockWithPassphrase" | "reset">;
  readonly onClose: () => void;
  /** Gets the completion message; the window shows it and refreshes AccountInfo. */
  readonly onDone: (message: string) => void;
}

export function UnlockDialog(props: UnlockDialogProps): JSX.Element {
  const t = kDialogTexts.unlock;
  const [state, dispatch] = useReducer(unlockReducer, props.legacy, initialUnlock);
  const field = useRef<HTMLInputElement & HTMLTextAreaElement>(null);
  useEffect(() => field.current?.focus(), [state.mode]);

  const submit = async () => {
    if (!canSubmit(state)) return;
    dispatch({ type: "submit" });
    try {
      const message = await runUnlock(props.engine, state.mode, state.text);
      props.onDone(message);
      props.onClose();
    } catch (error) {
      dispatch({ type: "failed", error: failureText(error) });
    }
  };
  const typed = (event: Event) => dispatch({ type: "type", text: (event.currentTarget as HTMLInputElement).value });
  const enter = (event: KeyboardEvent) => {
    if (event.key === "Enter") {
      event.preventDefault();
      void submit();
    }
  };

  // The three modes share one field: the recovery words in a box of four
  // rows (Enter starts a new line there), the others on one line.
  const shared = { class: "dialog-field", value: state.text, onInput: typed, "data-autofocus": true, ref: field };
  const body =
    state.mode === "recovery" ? (
      <>
        <p class="dialog-text">{t.recoveryBody}</p>
        <textarea {...shared} rows={4} placeholder={t.recoveryPlaceholder} spellcheck={false} />
      </>
    ) : state.mode === "passphrase" ? (
      <>
        <p class="dialog-text">{t.passphraseBody}</p>
        <input {...shared} type="password" placeholder={t.passphrasePlaceholder} onKeyDown={enter} />
      </>
    ) : (
      <>
        <p class="dialog-text">{t.resetBody}</p>
        <input {...shared} type="text" placeholder={t.resetPlaceholder} spellcheck={false} onKeyDown={enter} />
      </>
    );

  return (
    <DialogFrame title={t.title} busy={state.busy} onClose={props.onClose}>
      <div class="mode-row" role="tablist">
        {unlockModes(props.legacy).map((mode) => (
          <button
            key={mode}
            role="tab"
            aria-selected={mode === state.mode}
            class={mode === state.mode ? "mode active" : "mode"}
            onClick={() => dispatch({ type: "mode", mode })}
          >
            {t.modes[mode]}
          </button>
        ))}
      </div>
      {body}
      <ErrorLine error={state.error} />
      <div class="dialog-buttons">
        <button class="secondary" disabled={state.busy} onClick={props.onClose}>
          {t.cancel}
        </button>
        <button class="primary" disabled={!canSubmit(state)} onClick={() => void submit()}>
          {state.busy && <Spinner />}
          {state.mode === "reset" ? t.submitReset : t.submit}
        </button>
      </div>
    </DialogFrame>
  );
}
