// The window's lower edge and its overlays: the empty state, the toast bar
// with the saved notice, the key hints (or the capture pause) and the drop
// overlay.
import type { JSX } from "preact";
import { memo } from "preact/compat";
import { Icon, KeyCap } from "../shared/icons";
import type { Toast } from "./ports";
import { previewKind } from "../../files";
import { kTexts } from "./texts";
import type { SavedNotice } from "./window_model";
import type { Clip } from "../shared/clip";

export function EmptyState(props: {
  readonly loaded: boolean;
  readonly query: string;
  readonly connecting: boolean;
}): JSX.Element {
  let lines: readonly string[];
  if (!props.loaded) lines = [props.connecting ? kTexts.loading : kTexts.waiting];
  else if (props.query !== "") lines = [kTexts.noMatches(props.query)];
  else lines = kTexts.emptyLines;
  return (
    <div class="empty-state">
      {lines.map((line) => (
        <div key={line}>{line}</div>
      ))}
    </div>
  );
}

function ToastBarView(props: {
  readonly toast: Toast | null | undefined;
  readonly saved: SavedNotice | null;
  readonly onAction: () => void;
  readonly onShowInFolder: (path: string) => void;
}): JSX.Element | null {
  const { toast, saved } = props;
  if (toast) {
    return (
      <div class="toast-bar" role="status">
        <span class="toast-text">{toast.text}</span>
        {toast.action && (
          <button class="toast-action" onClick={props.onAction}>
            {toast.action.label}
          </button>
        )}
      </div>
    );
  }
  if (!saved) return null;
  return (
    <div class="toast-bar" role="status">
      <span class="toast-text ellipsis">{kTexts.savedTo(saved.name)}</span>
      <button class="link-button" onClick={() => props.onShowInFolder(saved.path)}>
        {kTexts.showInFolder}
      </button>
    </div>
  );
}

function Hint({ hint }: { readonly hint: readonly [string, string] }): JSX.Element {
  return (
    <span class="hint">
      <KeyCap>{hint[0]}</KeyCap> {hint[1]}
    </span>
  );
}

export const ToastBar = memo(ToastBarView);

function StatusLineView({
  file,
  isPicture,
  holding,
  paused,
  onResume,
}: {
  /** The selected clip's file: moving between two text clips changes nothing here. */
  readonly file: Clip["file"];
  readonly isPicture: boolean;
  readonly holding: boolean;
  /** What the pause says ("paused until 14:03"), or null while copies are taken. */
  readonly paused: string | null;
  readonly onResume: () => void;
}): JSX.Element {
  if (holding) return <div class="status-line holding">{kTexts.holding}</div>;
  if (paused !== null) {
    return (
      <div class="status-line paused" role="status">
        <Icon name="pause" size={12} />
        <span class="ellipsis">{paused}</span>
        <button class="link-button" onClick={onResume}>
          {kTexts.resume}
        </button>
      </div>
    );
  }
  const opens = !!file && previewKind(file) !== "other";
  const saves = !!file && !isPicture;
  return (
    <div class="status-line">
      <Hint hint={opens ? kTexts.hints.open : kTexts.hints.select} />
      <Hint hint={saves ? kTexts.hints.save : kTexts.hints.copy} />
      <span class="hint">
        {kTexts.holdWord} <KeyCap>{kTexts.hints.hold[0]}</KeyCap> {kTexts.hints.hold[1]}
      </span>
      <Hint hint={kTexts.hints.hide} />
    </div>
  );
}

export const StatusLine = memo(StatusLineView);

export function DropOverlay({ label }: { readonly label: string }): JSX.Element {
  return (
    <div class="drop-overlay">
      <div class="drop-title">{kTexts.dropToSend}</div>
      <div class="drop-target">{kTexts.dropTo(label.toLowerCase())}</div>
    </div>
  );
}
