// The viewer window: follows the record the main window hands over, loads
// the file (decrypting it with the key the host holds) and shows it.
import type { JSX } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { formatSize } from "../../service";
import { Icon } from "../shared/icons";
import { guardDrops } from "../shared/drop_guard";
import { errorText } from "../shared/error_text";
import { previewKind, saveViewedFile, viewedFileUrl } from "../../files";
import { shownName } from "../shared/shown_text";
import { kViewerKey, parseHandover, type HandoverRecord } from "./handover";
import { clientOf, kEmpty, recordOf, type ViewerLoad } from "./load_state";
import { PdfView } from "./PdfView";
import type { ViewerDeps } from "./ports";
import { kNoticeMs, kViewerTexts } from "./texts";
import { ZoomableImage } from "./ZoomableImage";
import "./viewer.css";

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

export function Viewer<S>({ deps }: { readonly deps: ViewerDeps<S> }): JSX.Element {
  const [load, setLoad] = useState<ViewerLoad<S>>(kEmpty);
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

  const show = async (record: HandoverRecord | null) => {
    const mine = ++generation.current;
    setNotice(null);
    if (!record) {
      setLoad(kEmpty);
      return;
    }
    setLoad({ state: "loading", record, client: null });
    // The session is read afresh for every record: a sign-out and sign-in
    // since the viewer opened must not leave it on the old token.
    const client = await Promise.resolve(deps.loadSession()).catch(() => null);
    if (mine !== generation.current) return;
    if (client === null) {
      setLoad(kEmpty);
      return;
    }
    setLoad({ state: "loading", record, client });
    void deps.window.setTitle(shownName(record.file.name));
    let next: ViewerLoad<S>;
    try {
      next = { state: "shown", record, client, url: await viewedFileUrl(deps.files, client, record) };
    } catch (error) {
      next = { state: "failed", record, client, error: errorText(error) };
    }
    if (mine === generation.current) setLoad(next);
  };

  const follow = () => {
    const text = deps.storage.getItem(kViewerKey);
    // Removed once read: the record names a file the user opened, and the
    // viewer keeps it in memory from here on.
    if (text !== null) deps.storage.removeItem(kViewerKey);
    // The window's own removal, or the same clip opened again: nothing new.
    if (text === null || text === shownText.current) return;
    shownText.current = text;
    void show(parseHandover(text));
  };

  useEffect(() => {
    follow();
    const stopStorage = deps.onStorageChange(kViewerKey, follow);
    const stopSignOut = deps.onSignOut(() => {
      shownText.current = null;
      void show(null);
      deps.files.revokePreviews();
    });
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
      stopSignOut();
      stopDrops();
      window.removeEventListener("keydown", keyDown);
      deps.clock.clearTimeout(noticeTimer.current);
    };
  }, [deps]);

  const record = recordOf(load);
  const client = clientOf(load);
  const kind = record ? previewKind(record.file) : "other";
  const name = record ? shownName(record.file.name) : kViewerTexts.untitled;

  const save = async () => {
    if (!record || client === null) return;
    setNotice({ text: kViewerTexts.saving });
    try {
      setNotice({ text: kViewerTexts.saved, path: await saveViewedFile(deps.files, client, record) });
    } catch (failure) {
      setNotice({ text: kViewerTexts.saveFailed(errorText(failure)) });
    }
  };
  const copyPicture = async () => {
    if (load.state !== "shown" || load.url === null) return;
    try {
      await deps.files.copyImageToClipboard(load.url);
      setNotice({ text: kViewerTexts.copied });
    } catch (failure) {
      setNotice({ text: kViewerTexts.copyFailed(errorText(failure)) });
    }
  };

  let body: JSX.Element;
  if (load.state === "empty") body = <div class="viewer-message">{kViewerTexts.nothing}</div>;
  else if (load.state === "failed") body = <div class="viewer-message">{kViewerTexts.failed(load.error)}</div>;
  else if (load.state === "loading") body = <div class="viewer-message">{kViewerTexts.loading}</div>;
  else if (load.url === null || kind === "other") {
    body = (
      <div class="viewer-centre">
        <Icon name="file" size={48} />
        <bdi class="viewer-name">{name}</bdi>
        <div class="dim">{kViewerTexts.noPreview}</div>
        <button class="bordered" onClick={() => void save()}>
          {kViewerTexts.saveToDownloads}
        </button>
      </div>
    );
  } else if (kind === "image") body = <ZoomableImage key={load.record.id} url={load.url} />;
  else if (kind === "pdf") {
    const failed = (error: string) => setLoad({ state: "failed", record: load.record, client: load.client, error });
    body = <PdfView url={load.url} onError={failed} />;
  } else if (kind === "video") {
    body = <video class="viewer-video" src={load.url} controls autoPlay onCanPlay={playOnce} />;
  } else {
    body = (
      <div class="viewer-centre">
        <Icon name="fileAudio" size={56} />
        <bdi class="viewer-name">{name}</bdi>
        <audio class="viewer-audio" src={load.url} controls autoPlay onCanPlay={playOnce} />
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
        <bdi class="viewer-title ellipsis">{name}</bdi>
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
