// The viewer window: follows the record the main window hands over, loads
// the file (decrypting it with the key the host holds) and shows it.
import type { JSX } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { formatSize } from "../../service";
import { Icon } from "../shared/icons";
import { guardDrops } from "../shared/drop_guard";
import { kNoKeyMessage, kViewerKey, parseHandover, readViewerKey, type HandoverRecord } from "./handover";
import { PdfView } from "./PdfView";
import type { ViewerDeps } from "./ports";
import { previewKind } from "../../files";
import { kNoticeMs, kViewerTexts } from "./texts";
import { ZoomableImage } from "./ZoomableImage";
import "./viewer.css";
import { errorText } from "../shared/error_text";

// The engine autoplays only once it expects to play through to the end,
// which a short file may never report; a player opened to be watched
// starts as soon as it can play, once (a later pause is the user's).
function playOnce(event: JSX.TargetedEvent<HTMLMediaElement>): void {
  const media = event.currentTarget;
  if (media.dataset.started) return;
  media.dataset.started = "yes";
  void media.play().catch(() => undefined);
}

interface Notice {
  readonly text: string;
  readonly path?: string;
}

interface Loaded<S> {
  readonly record: HandoverRecord | null;
  readonly client: S | null;
  readonly url: string | null;
  readonly error: string | null;
}

export function Viewer<S>({ deps }: { readonly deps: ViewerDeps<S> }): JSX.Element {
  const [state, setState] = useState<Loaded<S>>({ record: null, client: null, url: null, error: null });
  const [settled, setSettled] = useState(false);
  const [notice, setNoticeState] = useState<Notice | null>(null);
  const generation = useRef(0);
  const shownText = useRef<string | null>(null);
  const noticeTimer = useRef<unknown>(null);

  const setNotice = (next: Notice | null) => {
    deps.clock.clearTimeout(noticeTimer.current);
    setNoticeState(next);
    if (next && next.path === undefined)
      noticeTimer.current = deps.clock.setTimeout(() => setNoticeState(null), kNoticeMs);
  };

  const follow = async () => {
    const text = deps.storage.getItem(kViewerKey);
    // The same clip opened again only brings the window forward.
    if (text !== null && text === shownText.current) return;
    shownText.current = text;
    const mine = ++generation.current;
    const record = parseHandover(text);
    setNotice(null);
    setState({ record, client: null, url: null, error: null });
    setSettled(false);
    // The session is read afresh for every record: a sign-out and sign-in
    // since the viewer opened must not leave it on the old token.
    const client = record ? await Promise.resolve(deps.loadSession()).catch(() => null) : null;
    if (mine !== generation.current) return;
    setState({ record, client, url: null, error: null });
    setSettled(true);
    if (!record || client === null) return;
    void deps.window.setTitle(record.file.name);
    try {
      let url: string;
      if (!record.encrypted) {
        url = await deps.files.signedFileUrl(client, record.id, "inline");
      } else {
        const cipher = await readViewerKey(deps.host, record.id);
        if (!cipher) throw new Error(kNoKeyMessage);
        url = await deps.files.decryptedPreviewUrl(client, record, cipher);
      }
      if (mine === generation.current) setState((s) => ({ ...s, url }));
    } catch (error) {
      if (mine === generation.current) setState((s) => ({ ...s, error: errorText(error) }));
    }
  };

  useEffect(() => {
    void follow();
    const stopStorage = deps.onStorageChange(kViewerKey, () => void follow());
    const stopDrops = guardDrops(document);
    const keyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        void deps.window.close();
      }
    };
    window.addEventListener("keydown", keyDown);
    return () => {
      stopStorage();
      stopDrops();
      window.removeEventListener("keydown", keyDown);
      deps.clock.clearTimeout(noticeTimer.current);
    };
  }, [deps]);

  const { record, client, url, error } = state;
  const kind = record ? previewKind(record.file) : "other";

  const save = async () => {
    if (!record || client === null) return;
    setNotice({ text: kViewerTexts.saving });
    try {
      let path: string;
      if (record.encrypted) {
        const cipher = await readViewerKey(deps.host, record.id);
        if (!cipher) throw new Error(kNoKeyMessage);
        path = await deps.files.saveEncryptedFile(client, record, cipher);
      } else {
        path = await deps.files.downloadPlainFile(client, record);
      }
      setNotice({ text: kViewerTexts.saved, path });
    } catch (failure) {
      setNotice({ text: kViewerTexts.saveFailed(errorText(failure)) });
    }
  };
  const copyPicture = async () => {
    if (!url) return;
    try {
      await deps.files.copyImageToClipboard(url);
      setNotice({ text: kViewerTexts.copied });
    } catch (failure) {
      setNotice({ text: kViewerTexts.copyFailed(errorText(failure)) });
    }
  };

  let body: JSX.Element;
  if (!record || (settled && client === null)) body = <div class="viewer-message">{kViewerTexts.nothing}</div>;
  else if (error !== null) body = <div class="viewer-message">{kViewerTexts.failed(error)}</div>;
  else if (url === null) body = <div class="viewer-message">{kViewerTexts.loading}</div>;
  else if (kind === "image") body = <ZoomableImage key={record.id} url={url} />;
  else if (kind === "pdf")
    body = <PdfView url={url} onError={(message) => setState((s) => ({ ...s, error: message }))} />;
  else if (kind === "video") body = <video class="viewer-video" src={url} controls autoPlay onCanPlay={playOnce} />;
  else if (kind === "audio") {
    body = (
      <div class="viewer-centre">
        <Icon name="fileAudio" size={56} />
        <div class="viewer-name">{record.file.name}</div>
        <audio class="viewer-audio" src={url} controls autoPlay onCanPlay={playOnce} />
      </div>
    );
  } else {
    body = (
      <div class="viewer-centre">
        <Icon name="file" size={48} />
        <div class="viewer-name">{record.file.name}</div>
        <div class="dim">{kViewerTexts.noPreview}</div>
        <button class="bordered" onClick={() => void save()}>
          {kViewerTexts.saveToDownloads}
        </button>
      </div>
    );
  }

  return (
    <div class="viewer">
      <div
        class="viewer-bar"
        onMouseDown={(event) => {
          if (event.button === 0 && !(event.target as Element).closest("button")) void deps.window.startDragging();
        }}
      >
        <Icon name="logo" size={14} />
        <span class="viewer-title ellipsis">{record?.file.name ?? kViewerTexts.untitled}</span>
        {record && <span class="viewer-size">{formatSize(record.file.size)}</span>}
        <span class="spacer" />
        {notice && (
          <span class="viewer-notice" role="status">
            {notice.path !== undefined && <Icon name="check" size={12} class="mark-accent" />}
            <span>{notice.text}</span>
            {notice.path !== undefined && (
              <button
                class="link-button"
                onClick={() => void deps.window.showInFolder(notice.path as string).catch(() => undefined)}
              >
                {kViewerTexts.show}
              </button>
            )}
          </span>
        )}
        {kind === "image" && (
          <button
            class="icon-button"
            title={kViewerTexts.copyPicture}
            aria-label={kViewerTexts.copyPicture}
            onClick={() => void copyPicture()}
          >
            <Icon name="copy" size={14} />
          </button>
        )}
        <button
          class="icon-button"
          title={kViewerTexts.saveToDownloads}
          aria-label={kViewerTexts.saveToDownloads}
          onClick={() => void save()}
        >
          <Icon name="download" size={14} />
        </button>
        <span class="toolbar-separator" />
        <button
          class="icon-button"
          title={kViewerTexts.minimize}
          aria-label={kViewerTexts.minimize}
          onClick={() => void deps.window.minimize()}
        >
          <Icon name="minus" size={14} />
        </button>
        <button
          class="icon-button"
          title={kViewerTexts.maximize}
          aria-label={kViewerTexts.maximize}
          onClick={() => void deps.window.toggleMaximize()}
        >
          <Icon name="maximize" size={12} />
        </button>
        <button
          class="icon-button"
          title={kViewerTexts.close}
          aria-label={kViewerTexts.close}
          onClick={() => void deps.window.close()}
        >
          <Icon name="x" size={14} />
        </button>
      </div>
      <div class="viewer-body">{body}</div>
    </div>
  );
}
