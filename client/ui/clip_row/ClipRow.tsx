// One clip of the list: its marks, a preview of its content and, while
// selected or under the pointer, its buttons. Every action goes back to the
// main window. Contents are always text nodes, never markup.
import type { JSX } from "preact";
import { memo } from "preact/compat";
import { useState } from "preact/hooks";
import { formatSize } from "../../service";
import { previewKind } from "../../files";
import { Icon, KeyCap, type IconName } from "../shared/icons";
import { PicturePreview } from "./PicturePreview";
import {
  audienceWord,
  codePreview,
  fileIcon,
  modifierCap,
  opensInViewer,
  relativeTime,
  rowButtons,
  textPrefix,
  typeBadge,
  type FileIcon,
  type RowButton,
} from "./row_view";
import { shownName } from "../shared/shown_text";
import { kRowTexts } from "./texts";
import "./clip_row.css";
import type { Clip } from "../shared/clip";

export interface ClipRowProps {
  readonly clip: Clip;
  readonly now: number;
  readonly selected: boolean;
  readonly copied: boolean;
  readonly holding: boolean;
  readonly isMac: boolean;
  readonly getFileUrl: (clip: Clip) => Promise<string>;
  readonly holdPreview: (clipId: string) => () => void;
  readonly onSelect: (clip: Clip) => void;
  readonly onCopy: (clip: Clip) => void;
  readonly onSave: (clip: Clip) => void;
  readonly onOpen: (clip: Clip) => void;
  readonly onTogglePin: (clip: Clip) => void;
  readonly onDelete: (clip: Clip) => void;
  readonly onOpenLink: (url: string) => void;
  /** The program this clip was copied in, offered for exclusion: on the newest clip captured here only. */
  readonly excludeProgram?: string | undefined;
  readonly onExcludeProgram: (program: string) => void;
}

const kFileIcons: Readonly<Record<FileIcon, IconName>> = {
  video: "fileVideo",
  audio: "fileAudio",
  text: "fileText",
  archive: "archive",
  file: "file",
};

function stop(run: () => void): (event: Event) => void {
  return (event) => {
    event.stopPropagation();
    run();
  };
}

function Meta({ clip, now }: { readonly clip: Clip; readonly now: number }): JSX.Element {
  const audience = clip.teamId ? undefined : audienceWord(clip.target);
  return (
    <>
      <span title={kRowTexts.from(clip.deviceSource)}>
        <Icon name={clip.deviceSource === "mobile" ? "phone" : "monitor"} size={12} />
      </span>
      <span class={clip.contentType === "code" ? "badge badge-code" : "badge"}>
        {typeBadge(clip.contentType, clip.file)}
      </span>
      {clip.encrypted ? (
        <span
          class={clip.locked ? "mark-muted" : "mark-accent"}
          title={clip.locked ? kRowTexts.lockedTip : kRowTexts.encryptedTip}
        >
          <Icon name="lock" size={12} />
        </span>
      ) : (
        <span class="mark-plain" title={kRowTexts.plainTip}>
          <Icon name="lockOpen" size={12} />
          {kRowTexts.plain}
        </span>
      )}
      {clip.teamId && (
        <span
          class="mark-muted team"
          title={clip.author ? kRowTexts.teamBy(shownName(clip.author)) : kRowTexts.teamClip}
        >
          <Icon name="people" size={12} />
          <bdi>{clip.author ? shownName(clip.author) : kRowTexts.team}</bdi>
        </span>
      )}
      {audience && <span title={kRowTexts.onlySentTo(audience)}>→ {audience}</span>}
      {clip.isPinned && (
        <span class="mark-fg">
          <Icon name="pin" size={12} />
        </span>
      )}
      <span class="spacer" />
      <span class="time">{relativeTime(clip.lastCopiedAt, now)}</span>
    </>
  );
}

function Buttons(props: ClipRowProps): JSX.Element {
  const { clip, copied, isMac } = props;
  const mod = `${modifierCap(isMac)} C`;
  const one = (button: RowButton): JSX.Element => {
    switch (button) {
      case "open":
        return (
          <button key={button} class="row-button" title={kRowTexts.open} onClick={stop(() => props.onOpen(clip))}>
            <Icon name="eye" size={12} />
            <KeyCap>{kRowTexts.space}</KeyCap>
          </button>
        );
      case "save":
      case "copy": {
        const isSave = button === "save";
        const title = isSave ? kRowTexts.saveToDownloads : clip.file ? kRowTexts.copyPicture : kRowTexts.copy;
        const label = copied ? (isSave ? kRowTexts.saved : kRowTexts.copied) : isSave ? kRowTexts.save : null;
        return (
          <button
            key={button}
            class={copied ? "row-button done" : "row-button"}
            title={title}
            onClick={stop(() => props.onCopy(clip))}
          >
            <Icon name={copied ? "check" : isSave ? "download" : "copy"} size={12} />
            {label && <span>{label}</span>}
            {!copied && <KeyCap>{mod}</KeyCap>}
          </button>
        );
      }
      case "saveImage":
        return (
          <button
            key={button}
            class="row-button"
            title={kRowTexts.saveToDownloads}
            onClick={stop(() => props.onSave(clip))}
          >
            <Icon name="download" size={12} />
          </button>
        );
      case "pin":
        return (
          <button
            key={button}
            class="row-button"
            title={clip.isPinned ? kRowTexts.unpin : kRowTexts.pin}
            onClick={stop(() => props.onTogglePin(clip))}
          >
            <Icon name={clip.isPinned ? "unpin" : "pin"} size={12} />
            <KeyCap>{`${modifierCap(isMac)} P`}</KeyCap>
          </button>
        );
      case "delete":
        return (
          <button key={button} class="row-button" title={kRowTexts.delete} onClick={stop(() => props.onDelete(clip))}>
            <Icon name="trash" size={12} />
            <KeyCap>{kRowTexts.del}</KeyCap>
          </button>
        );
    }
  };
  const program = props.excludeProgram;
  return (
    <span class="buttons">
      {rowButtons(clip).map(one)}
      {program !== undefined && (
        <button
          class="row-button"
          title={kRowTexts.excludeProgram(program)}
          aria-label={kRowTexts.excludeProgram(program)}
          data-exclude-program={program}
          onClick={stop(() => props.onExcludeProgram(program))}
        >
          <Icon name="ban" size={12} />
        </button>
      )}
    </span>
  );
}

function isWebLink(text: string): boolean {
  return /^https?:\/\//i.test(text);
}

function Body(props: ClipRowProps): JSX.Element {
  const { clip } = props;
  const file = clip.file;
  const openable = !clip.locked && opensInViewer(file);
  if (file && clip.contentType === "image") {
    return (
      <PicturePreview
        clip={clip}
        getFileUrl={props.getFileUrl}
        holdPreview={props.holdPreview}
        onOpen={openable && previewKind(file) !== "other" ? () => props.onOpen(clip) : undefined}
      />
    );
  }
  if (file) {
    return (
      <div
        class={openable ? "file-card clickable" : "file-card"}
        title={openable ? kRowTexts.clickToOpen : undefined}
        onClick={openable ? stop(() => props.onOpen(clip)) : undefined}
      >
        <Icon name={kFileIcons[fileIcon(file)]} size={20} />
        <span class="file-text">
          <bdi class="file-name ellipsis">{shownName(file.name)}</bdi>
          <span class="file-size">{formatSize(file.size)}</span>
        </span>
      </div>
    );
  }
  if (clip.contentType === "code") {
    const { lines, more } = codePreview(clip.content);
    return (
      <div class="code">
        <pre>{lines}</pre>
        {more > 0 && <div class="more">{kRowTexts.more(more)}</div>}
      </div>
    );
  }
  if (clip.contentType === "link") {
    const url = textPrefix(clip.content).trim();
    // Opened only through the opener: the web view itself never navigates.
    return isWebLink(url) ? (
      <span class="link ellipsis clickable" onClick={stop(() => props.onOpenLink(url))}>
        {url}
      </span>
    ) : (
      <span class="link ellipsis">{url}</span>
    );
  }
  return <div class="text">{textPrefix(clip.content)}</div>;
}

function ClipRowView(props: ClipRowProps): JSX.Element {
  const { clip, selected, holding } = props;
  // The buttons exist only while shown: a row that scrolls into the list
  // or arrives with a sync costs no buttons and icons it does not show.
  const [pointed, setPointed] = useState(false);
  return (
    <div
      class={selected ? "clip-row selected" : "clip-row"}
      role="option"
      aria-selected={selected}
      data-clip-id={clip.id}
      onClick={() => props.onSelect(clip)}
      onDblClick={() => props.onCopy(clip)}
      onMouseEnter={() => setPointed(true)}
      onMouseLeave={() => setPointed(false)}
    >
      <div class="meta">
        <Meta clip={clip} now={props.now} />
        {(selected || pointed) && <Buttons {...props} />}
      </div>
      <Body {...props} />
      {holding && <div class="hold-bar" />}
    </div>
  );
}

/** Rows redraw only when their own inputs change; `now` moves every 30 s. */
export const ClipRow = memo(ClipRowView);
