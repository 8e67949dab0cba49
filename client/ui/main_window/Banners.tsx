import type { JSX } from "preact";
import { memo } from "preact/compat";
import { PairingBanner } from "../../keys/dialogs/PairingBanner";
import type { KeyEnginePort, KeySnapshot } from "../../keys/dialogs/ports";
import type { Banner } from "./banner_list";
import { kTexts } from "./texts";

export interface BannersProps {
  readonly list: readonly Banner[];
  readonly keys: KeyEnginePort;
  readonly keySnapshot: KeySnapshot;
  readonly onLogInAgain: () => void;
  readonly onDownloadUpdate: () => void;
  /** Where the update page opens, for the tooltip; null when it cannot be opened safely. */
  readonly updateHost: string | null;
  /** Reads this computer's keys again (an account refresh settles the engine anew). */
  readonly onRetryKeys: () => void;
  readonly onOpenUnlock: () => void;
  readonly onDismissAnnouncement: (text: string) => void;
}

function Line({
  tone,
  children,
}: {
  readonly tone: "warning" | "info" | "plain";
  readonly children: JSX.Element | (JSX.Element | string)[] | string;
}): JSX.Element {
  return (
    <div class={`banner banner-${tone}`} role="status">
      {tone !== "plain" && <span class="banner-dot" />}
      {children}
    </div>
  );
}

function BannersView(props: BannersProps): JSX.Element {
  return (
    <>
      {props.list.map((banner) => {
        switch (banner.kind) {
          case "session":
            return (
              <Line key="session" tone="plain">
                <span>{kTexts.sessionExpired} </span>
                <button class="link-button" onClick={props.onLogInAgain}>
                  {kTexts.logInAgain}
                </button>
              </Line>
            );
          case "offline":
          case "waiting":
            return (
              <div key={banner.kind} class="banner banner-plain" role="status">
                <span class="hollow-dot" />
                <span>{banner.text}</span>
              </div>
            );
          case "keys":
            return (
              <Line key="keys" tone="warning">
                <span class="banner-text">
                  {banner.text}
                  {banner.hint !== null && <span class="banner-hint"> {banner.hint}</span>}{" "}
                  <button class="link-button" onClick={props.onRetryKeys}>
                    {kTexts.tryAgain}
                  </button>
                </span>
              </Line>
            );
          case "outOfDate":
            return (
              <Line key="outOfDate" tone="warning">
                <span>{kTexts.outOfDate} </span>
                <button
                  class="link-button"
                  title={props.updateHost === null ? kTexts.updateNotHttps : kTexts.updateOpens(props.updateHost)}
                  onClick={props.onDownloadUpdate}
                >
                  {kTexts.downloadUpdate}
                </button>
              </Line>
            );
          case "maintenance":
            return (
              <Line key="maintenance" tone="warning">
                {kTexts.maintenance}
              </Line>
            );
          case "pairing":
            return (
              <PairingBanner
                key="pairing"
                snapshot={props.keySnapshot}
                engine={props.keys}
                onOpenUnlock={props.onOpenUnlock}
              />
            );
          case "announcement":
            return (
              <Line key="announcement" tone={banner.level}>
                <span class="banner-text">{banner.text}</span>
                <button
                  class="icon-button"
                  title={kTexts.dismiss}
                  aria-label={kTexts.dismiss}
                  onClick={() => props.onDismissAnnouncement(banner.text)}
                >
                  ✕
                </button>
              </Line>
            );
        }
      })}
    </>
  );
}

export const Banners = memo(BannersView);
