// The strip under the list: type or paste text to send, pick or paste files,
// and choose where new clips go.
import type { JSX, RefObject } from "preact";
import { memo } from "preact/compat";
import { useEffect, useRef, useState } from "preact/hooks";
import type { SendTarget, TeamSummary } from "../../service";
import { Icon, KeyCap } from "../shared/icons";
import type { UploadStatus } from "./ports";
import { describeTarget } from "./send_target";
import { kTargetIcons, SendTargetMenu } from "./SendTargetMenu";
import { kComposerTexts, kMaxRows, kMaxTextLength, kQueuedMs, kSentMs } from "./texts";
import "./composer.css";
import type { Clock } from "../../base";

export interface ComposerProps {
  /** The effective target. */
  readonly target: SendTarget;
  readonly teams: readonly TeamSummary[];
  readonly onChangeTarget: (target: SendTarget) => void;
  /** Answers `sent` or `queued`; a failure has already been shown. */
  readonly onSend: (text: string, target: SendTarget) => Promise<"sent" | "queued" | "waiting">;
  readonly onFiles: (files: readonly File[]) => void;
  readonly upload: UploadStatus | null | undefined;
  readonly clock: Clock;
  readonly field?: RefObject<HTMLTextAreaElement>;
}

type Shown = "sent" | "queued" | "waiting" | null;

export function UploadStrip({ upload }: { readonly upload: UploadStatus }): JSX.Element {
  return (
    <div class="upload-strip">
      <div class="upload-fill" style={{ width: `${Math.round(upload.progress * 1000) / 10}%` }} />
      <span class="upload-text ellipsis">
        {kComposerTexts.uploading}
        <span class="upload-name">{upload.name}</span>
      </span>
      <span class="upload-percent">
        {`${Math.round(upload.progress * 100)}%`}
        {upload.queued > 0 ? kComposerTexts.more(upload.queued) : ""}
      </span>
    </div>
  );
}

export function rowsFor(text: string): number {
  return Math.min(kMaxRows, Math.max(1, text.split("\n").length));
}

function ComposerView(props: ComposerProps): JSX.Element {
  const { clock } = props;
  const [text, setText] = useState("");
  const [sending, setSending] = useState(false);
  const [shown, setShown] = useState<Shown>(null);
  const [menuOpen, setMenuOpen] = useState(false);
  const ownField = useRef<HTMLTextAreaElement>(null);
  const field = props.field ?? ownField;
  const picker = useRef<HTMLInputElement>(null);
  const shownTimer = useRef<unknown>(null);
  const sendingNow = useRef(false);

  useEffect(() => () => clock.clearTimeout(shownTimer.current), []);

  const show = (answer: Exclude<Shown, null>) => {
    clock.clearTimeout(shownTimer.current);
    setShown(answer);
    shownTimer.current = clock.setTimeout(() => setShown(null), answer === "sent" ? kSentMs : kQueuedMs);
  };

  const send = async () => {
    if (sendingNow.current || text.trim() === "") return;
    sendingNow.current = true;
    setSending(true);
    try {
      show(await props.onSend(text, props.target));
      setText("");
    } catch {
      // The main window has shown the failure; the text stays for another try.
    } finally {
      sendingNow.current = false;
      setSending(false);
    }
  };

  const keyDown = (event: KeyboardEvent) => {
    if (event.key === "Enter" && !event.shiftKey && !event.isComposing) {
      event.preventDefault();
      void send();
    }
  };

  const paste = (event: ClipboardEvent) => {
    const files = Array.from(event.clipboardData?.files ?? []);
    if (files.length === 0) return;
    event.preventDefault();
    props.onFiles(files);
  };

  const described = describeTarget(props.target, props.teams);
  const closeMenu = (refocus: boolean) => {
    setMenuOpen(false);
    if (refocus) field.current?.focus();
  };

  return (
    <div class="composer">
      {props.upload && <UploadStrip upload={props.upload} />}
      <div class="composer-row">
        <div class="target-anchor">
          <button
            class="target-button"
            title={kComposerTexts.sendingTo(described.label)}
            aria-haspopup="menu"
            aria-expanded={menuOpen}
            onClick={() => setMenuOpen(!menuOpen)}
          >
            <Icon name={kTargetIcons[described.icon]} size={13} />
            <span class="ellipsis">{described.short}</span>
            <Icon name={menuOpen ? "chevronUp" : "chevronDown"} size={11} />
          </button>
          {menuOpen && (
            <SendTargetMenu
              current={props.target}
              teams={props.teams}
              onChoose={(target) => {
                props.onChangeTarget(target);
                closeMenu(true);
              }}
              onClose={closeMenu}
            />
          )}
        </div>
        <button
          class="icon-button"
          title={kComposerTexts.pickFiles}
          aria-label={kComposerTexts.pickFiles}
          onClick={() => picker.current?.click()}
        >
          <Icon name="paperclip" size={14} />
        </button>
        <input
          ref={picker}
          type="file"
          multiple
          hidden
          onChange={(event) => {
            const input = event.currentTarget as HTMLInputElement;
            const files = Array.from(input.files ?? []);
            // Reset, so that choosing the same file again is a change.
            input.value = "";
            if (files.length > 0) props.onFiles(files);
          }}
        />
        <textarea
          ref={field}
          class="composer-field"
          rows={rowsFor(text)}
          maxLength={kMaxTextLength}
          placeholder={described.placeholder}
          spellcheck={false}
          value={text}
          onInput={(event) => setText((event.currentTarget as HTMLTextAreaElement).value)}
          onKeyDown={keyDown}
          onPaste={paste}
        />
        <span class="send-state">
          {sending ? (
            kComposerTexts.sending
          ) : shown === "sent" ? (
            <span class="mark-accent">
              <Icon name="check" size={12} /> {kComposerTexts.sent}
            </span>
          ) : shown === "queued" ? (
            <span title={kComposerTexts.queuedTip}>{kComposerTexts.queued}</span>
          ) : shown === "waiting" ? (
            <span title={kComposerTexts.waitingTip}>{kComposerTexts.waiting}</span>
          ) : (
            <KeyCap>{kComposerTexts.enter}</KeyCap>
          )}
        </span>
      </div>
    </div>
  );
}

/** Skips the window's renders for a selection move or a sync pass. */
export const Composer = memo(ComposerView);
