import "../components.css";
import type { JSX } from "preact";
import { useEffect, useRef } from "preact/hooks";
import type { PauseRequest } from "../../sync";
import { Icon, type IconName } from "../shared/icons";
import { kTexts } from "./texts";

interface CaptureItem {
  readonly request: PauseRequest;
  readonly text: string;
  readonly icon: IconName;
  readonly mark: string;
}
// While capture runs the menu offers the two pauses; while paused, to resume.
const kPauseItems: readonly CaptureItem[] = [
  { request: "pause-10-minutes", text: kTexts.pauseShort, icon: "pause", mark: "mark-muted" },
  { request: "pause-until-resumed", text: kTexts.pauseUntilResumed, icon: "pause", mark: "mark-muted" },
];
const kResumeItems: readonly CaptureItem[] = [
  { request: "resume", text: kTexts.resume, icon: "play", mark: "mark-accent" },
];

export interface AccountMenuProps {
  readonly email: string | null;
  readonly isMac: boolean;
  readonly open: boolean;
  /** AccountInfo has loaded: the encryption item is offered. */
  readonly accountLoaded: boolean;
  readonly phase: "loading" | "locked" | "ready";
  readonly onToggle: () => void;
  readonly onClose: () => void;
  readonly onEncryption: () => void;
  /** Offered while the account has teams with other members. */
  readonly onTeamMembers?: () => void;
  /** Capture is paused now: the menu offers to resume, else to pause. */
  readonly paused: boolean;
  readonly onPause: (request: PauseRequest) => void;
  readonly onPrograms: () => void;
  readonly onSignOut: () => void;
  /** Given where no tray shows the icon, so "Quit" is out of reach there. */
  readonly onQuit?: (() => void) | undefined;
}

/** The title bar's account button and the menu it opens; the window model keeps whether it is open. */
export function AccountMenu(props: AccountMenuProps): JSX.Element {
  const root = useRef<HTMLDivElement>(null);
  const latest = useRef(props);
  latest.current = props;
  useEffect(() => {
    if (!props.open) return;
    const outside = (event: MouseEvent) => {
      if (!root.current?.contains(event.target as Node)) latest.current.onClose();
    };
    document.addEventListener("mousedown", outside);
    return () => document.removeEventListener("mousedown", outside);
  }, [props.open]);

  const name = props.email ? (props.email.split("@")[0] ?? props.email) : kTexts.accountFallback;
  const choose = (run: () => void) => () => {
    props.onClose();
    run();
  };
  const ready = props.phase === "ready";
  return (
    <div class="account" ref={root}>
      <button
        class="text-button account-button"
        title={props.email ? kTexts.signedInAs(props.email) : kTexts.accountTooltip}
        aria-haspopup="menu"
        aria-expanded={props.open}
        onClick={props.onToggle}
      >
        <Icon name={props.isMac ? "laptop" : "monitor"} size={13} />
        <span class="ellipsis">{name}</span>
      </button>
      {props.open && (
        <div class="menu-panel account-menu" role="menu">
          <div class="menu-who">
            <span class="dim">{kTexts.menuSignedInAs}</span>
            <span class="ellipsis">{props.email ?? kTexts.menuThisDevice}</span>
          </div>
          {props.accountLoaded && (
            // While this computer's key is still being read there is no dialog to show yet.
            <button
              class="menu-item"
              role="menuitem"
              disabled={props.phase === "loading"}
              onClick={choose(props.onEncryption)}
            >
              <span class={ready ? "mark-accent" : "mark-muted"}>
                <Icon name="lock" size={13} />
              </span>
              {ready ? kTexts.menuRecoveryKey : kTexts.menuUnlock}
            </button>
          )}
          {props.onTeamMembers && (
            <button class="menu-item" role="menuitem" onClick={choose(props.onTeamMembers)}>
              <span class="mark-muted">
                <Icon name="people" size={13} />
              </span>
              {kTexts.menuTeamMembers}
            </button>
          )}
          <div class="menu-separator" />
          {(props.paused ? kResumeItems : kPauseItems).map(({ request, text, icon, mark }) => (
            <button key={request} class="menu-item" role="menuitem" onClick={choose(() => props.onPause(request))}>
              <span class={mark}>
                <Icon name={icon} size={13} />
              </span>
              {text}
            </button>
          ))}
          <button class="menu-item" role="menuitem" onClick={choose(props.onPrograms)}>
            <span class="mark-muted">
              <Icon name="ban" size={13} />
            </span>
            {kTexts.menuPrograms}
          </button>
          <div class="menu-separator" />
          <button class="menu-item" role="menuitem" onClick={choose(props.onSignOut)}>
            {kTexts.signOut}
          </button>
          {props.onQuit && (
            <button class="menu-item" role="menuitem" onClick={choose(props.onQuit)}>
              {kTexts.quit}
            </button>
          )}
        </div>
      )}
    </div>
  );
}
