// The frame the three encryption dialogs share: a backdrop over the window,
// a panel, and the rule that Escape closes the dialog before anything else.
import type { ComponentChildren, JSX } from "preact";
import { useEffect, useRef } from "preact/hooks";
import { Icon, type IconName } from "./icons";
import "./dialog_frame.css";

/** Open frames, newest last: Escape belongs to the newest. */
const openFrames: object[] = [];

export interface DialogFrameProps {
  readonly title: string;
  readonly icon?: IconName;
  /** While busy, neither Escape nor the backdrop closes the dialog. */
  readonly busy: boolean;
  readonly onClose: () => void;
  readonly children: ComponentChildren;
}

export function DialogFrame(props: DialogFrameProps): JSX.Element {
  const panel = useRef<HTMLDivElement>(null);
  const latest = useRef(props);
  latest.current = props;

  useEffect(() => {
    const me = {};
    openFrames.push(me);
    if (!panel.current?.contains(document.activeElement)) {
      panel.current?.querySelector<HTMLElement>("[data-autofocus], button:not([disabled])")?.focus();
    }
    // Escape anywhere closes the newest dialog first, never the window.
    const escape = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || openFrames[openFrames.length - 1] !== me) return;
      event.preventDefault();
      event.stopPropagation();
      if (!latest.current.busy) latest.current.onClose();
    };
    window.addEventListener("keydown", escape, true);
    return () => {
      window.removeEventListener("keydown", escape, true);
      openFrames.splice(openFrames.indexOf(me), 1);
    };
  }, []);

  return (
    <div
      class="dialog-layer"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget && !props.busy) props.onClose();
      }}
      // Keys pressed in a dialog never reach the window's key map.
      onKeyDown={(event) => event.stopPropagation()}
    >
      <div class="dialog-panel" role="dialog" aria-modal="true" aria-label={props.title} ref={panel}>
        <div class="dialog-title">
          <Icon name={props.icon ?? "lock"} size={14} class="mark-accent" />
          <span>{props.title}</span>
        </div>
        {props.children}
      </div>
    </div>
  );
}

export function ErrorLine({ error }: { readonly error: string | null }): JSX.Element {
  return (
    <div class="dialog-error" role="alert">
      {error ?? " "}
    </div>
  );
}
