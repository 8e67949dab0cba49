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

export function TitleBar({ children }: { readonly children?: ComponentChildren }) {
  return (
    <header class="title-bar" onMouseDown={startDrag}>
      <div class="title-bar-start">{children}</div>
      <button
        type="button"
        class="title-button"
        title="Minimize"
        aria-label="Minimize"
        onClick={() => void getWindow().minimize()}
      >
        <svg viewBox="0 0 12 12" aria-hidden="true">
          <path d="M2 6h8" />
        </svg>
      </button>
      <button
        type="button"
        class="title-button"
        title="Close to tray"
        aria-label="Close to tray"
        onClick={() => void getWindow().hide()}
      >
        <svg viewBox="0 0 12 12" aria-hidden="true">
          <path d="M3 3l6 6M9 3l-6 6" />
        </svg>
      </button>
    </header>
  );
}
