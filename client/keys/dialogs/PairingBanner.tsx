import type { JSX } from "preact";
import { Icon, Spinner } from "../../ui/shared/icons";
import { bannerMessage } from "./dialog_logic";
import type { KeyEnginePort, KeySnapshot } from "./ports";
import { kDialogTexts } from "./texts";
import "./dialogs.css";

export interface PairingBannerProps {
  readonly snapshot: KeySnapshot;
  readonly engine: Pick<KeyEnginePort, "confirmCode" | "retryPairing">;
  readonly onOpenUnlock: () => void;
}

/** Shown while this computer is locked: how it gets the account key. */
export function PairingBanner({ snapshot, engine, onOpenUnlock }: PairingBannerProps): JSX.Element {
  const t = kDialogTexts.banner;
  const message = bannerMessage(snapshot);
  let body: JSX.Element;
  switch (message.kind) {
    case "legacy":
      body = <div>{t.legacy}</div>;
      break;
    case "denied":
      body = <div>{t.denied}</div>;
      break;
    case "code":
      body = (
        <div>
          <div>{t.checkCode}</div>
          <div class="pair-code-row">
            <span class="pair-code">{message.code}</span>
            {message.confirmed ? (
              <span class="pair-waiting">
                <Spinner />
                {t.waitingApproval}
              </span>
            ) : (
              <button class="primary" onClick={() => void engine.confirmCode()}>
                <Icon name="check" size={12} />
                {t.itMatches}
              </button>
            )}
          </div>
        </div>
      );
      break;
    case "approve":
      body = (
        <div>
          {message.keyChanged ? t.keyChanged : ""}
          {t.openOther}
        </div>
      );
      break;
  }
  return (
    <div class="pairing-banner" role="status">
      <Icon name="lock" size={12} class="mark-accent" />
      <div class="pairing-body">
        {body}
        {snapshot.error !== null && <div class="pairing-error">{snapshot.error}</div>}
        <div class="pairing-links">
          {message.kind === "denied" && (
            <button class="text-link fg" onClick={() => void engine.retryPairing()}>
              {t.askAgain}
            </button>
          )}
          <button class="text-link muted" onClick={onOpenUnlock}>
            {snapshot.legacy ? t.enterPassphrase : t.noOtherDevice}
          </button>
        </div>
      </div>
    </div>
  );
}
