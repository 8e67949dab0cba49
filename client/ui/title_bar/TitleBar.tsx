// The window's own title bar: everything but the buttons drags the window.
// The signed-in screen shows the logo mark and the wordmark at its left and
// its account button before the two window buttons.
import type { ComponentChildren } from "preact";
import { Icon } from "../shared/icons";
import "./title_bar.css";

/** What the title bar does to its window. */
export interface TitleBarWindow {
  minimize(): Promise<void> | void;
  hide(): Promise<void> | void;
  startDragging(): Promise<void> | void;
}

// The window's two buttons: label (also the tooltip), icon path and action.
const kButtons = [
  { label: "Minimize", path: "M2 6h8", act: (window: TitleBarWindow) => window.minimize() },
  { label: "Close to tray", path: "M3 3l6 6M9 3l-6 6", act: (window: TitleBarWindow) => window.hide() },
] as const;

export interface TitleBarProps {
  readonly window: TitleBarWindow;
  /** The logo mark and the wordmark, on the signed-in screen. */
  readonly brand?: boolean;
  /** Placed between the drag space and the window buttons. */
  readonly children?: ComponentChildren;
}

export function TitleBar({ window, brand = false, children }: TitleBarProps) {
  const startDrag = (event: MouseEvent) => {
    if (event.button !== 0 || (event.target as HTMLElement).closest("button")) return;
    void Promise.resolve(window.startDragging()).catch(() => undefined);
  };
  return (
    <header class="title-bar" onMouseDown={startDrag}>
      {brand && (
        <div class="title-bar-brand">
          <Icon name="logo" size={14} class="mark-accent" />
          <span class="wordmark">vemtra</span>
        </div>
      )}
      <div class="title-bar-space" />
      {children}
      {kButtons.map(({ label, path, act }) => (
        <button
          key={label}
          type="button"
          class="title-button"
          title={label}
          aria-label={label}
          onClick={() => void Promise.resolve(act(window)).catch(() => undefined)}
        >
          <svg viewBox="0 0 12 12" aria-hidden="true">
            <path d={path} />
          </svg>
        </button>
      ))}
    </header>
  );
}
