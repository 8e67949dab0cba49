// The window's own title bar: everything but the buttons drags the window.
import type { ComponentChildren } from "preact";
import { getWindow } from "../../host";
import "./title_bar.css";

function startDrag(event: MouseEvent): void {
  if (event.button !== 0 || (event.target as HTMLElement).closest("button")) return;
  void getWindow()
    .startDragging()
    .catch(() => undefined);
}

// The window's two buttons: label (also the tooltip), icon path and action.
const kButtons = [
  { label: "Minimize", path: "M2 6h8", act: () => getWindow().minimize() },
  { label: "Close to tray", path: "M3 3l6 6M9 3l-6 6", act: () => getWindow().hide() },
] as const;

export function TitleBar({ children }: { readonly children?: ComponentChildren }) {
  return (
    <header class="title-bar" onMouseDown={startDrag}>
      <div class="title-bar-start">{children}</div>
      {kButtons.map(({ label, path, act }) => (
        <button
          key={label}
          type="button"
          class="title-button"
          title={label}
          aria-label={label}
          onClick={() => void act()}
        >
          <svg viewBox="0 0 12 12" aria-hidden="true">
            <path d={path} />
          </svg>
        </button>
      ))}
    </header>
  );
}
