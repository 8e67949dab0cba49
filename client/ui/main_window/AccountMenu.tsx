import "../components.css";
import type { JSX } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { Icon } from "../shared/icons";
import { kTexts } from "./texts";

export interface AccountMenuProps {
  readonly email: string | null;
  readonly isMac: boolean;
  /** AccountInfo has loaded: the encryption item is offered. */
  readonly accountLoaded: boolean;
  readonly phase: "loading" | "locked" | "ready";
  readonly onEncryption: () => void;
  readonly onSignOut: () => void;
}

/** The title bar's account button and the menu it opens. */
export function AccountMenu(props: AccountMenuProps): JSX.Element {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const outside = (event: MouseEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", outside);
    return () => document.removeEventListener("mousedown", outside);
  }, [open]);

  const name = props.email ? (props.email.split("@")[0] ?? props.email) : kTexts.accountFallback;
  const choose = (run: () => void) => () => {
    setOpen(false);
    run();
  };
  const ready = props.phase === "ready";
  return (
    <div class="account" ref={root}>
      <button
        class="text-button account-button"
        title={props.email ? kTexts.signedInAs(props.email) : kTexts.accountTooltip}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        <Icon name={props.isMac ? "laptop" : "monitor"} size={13} />
        <span class="ellipsis">{name}</span>
      </button>
      {open && (
        <div class="menu-panel account-menu" role="menu">
          <div class="menu-who">
            <span class="dim">{kTexts.menuSignedInAs}</span>
            <span class="ellipsis">{props.email ?? kTexts.menuThisDevice}</span>
          </div>
          {props.accountLoaded && (
            <button class="menu-item" role="menuitem" onClick={choose(props.onEncryption)}>
              <span class={ready ? "mark-accent" : "mark-muted"}>
                <Icon name="lock" size={13} />
              </span>
              {ready ? kTexts.menuRecoveryKey : kTexts.menuUnlock}
            </button>
          )}
          <div class="menu-separator" />
          <button class="menu-item" role="menuitem" onClick={choose(props.onSignOut)}>
            {kTexts.signOut}
          </button>
        </div>
      )}
    </div>
  );
}
