import "./dialogs.css";
import type { JSX } from "preact";
import { useState } from "preact/hooks";
import { Spinner } from "../../ui/shared/icons";
import { failureText } from "./dialog_logic";
import { DialogFrame, ErrorLine } from "../../ui/shared/DialogFrame";
import type { IncomingPairing, KeyEnginePort } from "./ports";
import { deviceName, kDialogTexts } from "./texts";

export interface ApprovalDialogProps {
  readonly incoming: IncomingPairing;
  readonly engine: Pick<KeyEnginePort, "claimIncoming" | "approveIncoming" | "denyIncoming" | "dismissIncoming">;
  readonly onDone: (message: string) => void;
}

/** On a device with the key: another device of the account asks for it. */
export function ApprovalDialog({ incoming, engine, onDone }: ApprovalDialogProps): JSX.Element {
  const t = kDialogTexts.approval;
  const [error, setError] = useState<string | null>(null);
  const name = deviceName(incoming.label, incoming.deviceType);
  const sending = incoming.stage === "sending";

  const act = (run: () => Promise<unknown>, message: string | null) => async () => {
    setError(null);
    try {
      await run();
      if (message !== null) onDone(message);
    } catch (failure) {
      setError(failureText(failure));
    }
  };
  const deny = act(() => engine.denyIncoming(), t.blocked);

  let body: JSX.Element;
  if (incoming.stage === "prompt") {
    body = (
      <>
        <p class="dialog-text">
          <span class="fg">{name}</span>
          {t.prompt}
        </p>
        <ErrorLine error={error} />
        <div class="dialog-buttons">
          <button class="secondary" onClick={deny}>
            {t.notMe}
          </button>
          <button class="primary" onClick={act(() => engine.claimIncoming(), null)}>
            {t.continue}
          </button>
        </div>
      </>
    );
  } else if (incoming.stage === "waiting" || !incoming.code) {
    body = (
      <>
        <p class="dialog-waiting">
          <Spinner />
          {t.connecting(name)}
        </p>
        <ErrorLine error={error} />
      </>
    );
  } else {
    body = (
      <>
        <p class="dialog-text">{t.sameCode(name)}</p>
        <div class="approval-code">{incoming.code}</div>
        <ErrorLine error={error} />
        <div class="dialog-buttons">
          <button class="secondary" disabled={sending} onClick={deny}>
            {t.doesntMatch}
          </button>
          <button class="primary" disabled={sending} onClick={act(() => engine.approveIncoming(), t.approved(name))}>
            {sending && <Spinner />}
            {t.approve}
          </button>
        </div>
      </>
    );
  }
  return (
    <DialogFrame title={t.title} icon="shieldCheck" busy={sending} onClose={() => void engine.dismissIncoming()}>
      {body}
    </DialogFrame>
  );
}
