// The signed-in screen: search, filter tabs, banners, the clip list, the
// composer and the key hints, driven by the ClipStore, AccountInfo and the
// KeyEngine. It holds only view state; every change goes to a store.
import type { ComponentChildren, JSX } from "preact";
import { useCallback, useEffect, useMemo, useRef, useState } from "preact/hooks";
import { ApprovalDialog } from "../../keys/dialogs/ApprovalDialog";
import { StatusDialog } from "../../keys/dialogs/StatusDialog";
import { UnlockDialog } from "../../keys/dialogs/UnlockDialog";
import { settingsWithDefaults, type SendTarget } from "../../service";
import { Composer } from "../composer/Composer";
import { describeTarget, effectiveTarget, readStoredTarget, storeTarget } from "../composer/send_target";
import { useStore } from "../use_store";
import { AccountMenu } from "./AccountMenu";
import { makeClipActions } from "./actions";
import { banners } from "./banner_list";
import { Banners } from "./Banners";
import { ClipFilterMemo, warmSearchTexts, type ClipFilter } from "./clip_list";
import { ClipList, type RowShared } from "./ClipList";
import { guardDrops } from "./drop_guard";
import { HoldTimer } from "./hold";
import { keyAction, type FocusPlace } from "./key_map";
import type { Clip, MainWindowDeps } from "./ports";
import { FilterTabs, SearchRow } from "./SearchRow";
import { kTopSelection, moveSelection, selectAt, selectedIndex, type Selection } from "./selection";
import { DropOverlay, EmptyState, StatusLine, ToastBar, type SavedNotice } from "./StatusParts";
import "./main_window.css";

export const kCopiedMs = 1_200;
export const kSavedMs = 8_000;
export const kTickMs = 30_000;

type Dialog = "none" | "unlock" | "status";

const kNoTeams: readonly never[] = [];

export interface MainWindowProps {
  readonly deps: MainWindowDeps;
  /** The shared title bar, given the account button to place in it. */
  readonly renderTitleBar: (accountButton: ComponentChildren) => ComponentChildren;
}

function focusPlace(search: HTMLInputElement | null): FocusPlace {
  const active = document.activeElement as HTMLElement | null;
  if (!active) return "none";
  if (active === search) return "search";
  const tag = active.tagName;
  if (tag === "TEXTAREA" || active.isContentEditable) return "field";
  if (tag === "INPUT") {
    const type = (active as HTMLInputElement).type;
    return ["button", "checkbox", "radio", "file", "submit", "reset"].includes(type) ? "control" : "field";
  }
  return tag === "BUTTON" || tag === "A" || tag === "SELECT" ? "control" : "none";
}

export function MainWindow({ deps, renderTitleBar }: MainWindowProps): JSX.Element {
  const { clock } = deps;
  const clipSnap = useStore(deps.clips);
  const keySnap = useStore(deps.keys);
  const account = useStore(deps.account);
  const toast = useStore(deps.toasts);
  const upload = useStore(deps.uploads);
  const isMac = deps.userAgent.includes("Mac");

  const [query, setQueryState] = useState("");
  const [selection, setSelection] = useState<Selection>(kTopSelection);
  const [filter, setFilterState] = useState<ClipFilter>("all");
  const [copiedId, setCopiedId] = useState<string | null>(null);
  const [holdingId, setHoldingId] = useState<string | null>(null);
  const [saved, setSaved] = useState<SavedNotice | null>(null);
  const [dismissed, setDismissed] = useState<string | null>(null);
  const [appVersion, setAppVersion] = useState<string | undefined>(undefined);
  const [storedTarget, setStoredTarget] = useState<SendTarget>(() => readStoredTarget(deps.storage));
  const [dragging, setDragging] = useState(false);
  const [dialog, setDialog] = useState<Dialog>("none");
  const [now, setNow] = useState(() => clock.now());
  const searchField = useRef<HTMLInputElement>(null);
  const composerField = useRef<HTMLTextAreaElement>(null);
  const timers = useRef<{ copied?: unknown; saved?: unknown }>({});

  const teams = account?.teams;
  const filterMemo = useMemo(() => new ClipFilterMemo(), []);
  const filtered = useMemo(
    () => filterMemo.filter(clipSnap.clips, teams, filter, query),
    [clipSnap.clips, teams, filter, query],
  );
  useEffect(
    () => warmSearchTexts(clipSnap.clips, (run) => clock.setTimeout(run, 0), clock.clearTimeout),
    [clipSnap.clips],
  );
  // Where the selected clip was last drawn: the fallback once it is gone.
  // Kept outside the state, so that rows moving under it cost no render.
  const lastIndex = useRef(0);
  const index = selectedIndex(
    { id: selection.id, index: selection.id === null ? selection.index : lastIndex.current },
    filtered,
  );
  lastIndex.current = Math.max(0, index);
  const selected = index >= 0 ? filtered[index] : undefined;
  const target = effectiveTarget(storedTarget, teams);
  const settings = account ? settingsWithDefaults(account.settings) : undefined;

  // The selection rests on the clip shown, so list changes keep it there.
  useEffect(() => {
    if (selected && selection.id !== selected.id) setSelection({ id: selected.id, index });
  }, [selected?.id]);

  const hold = useMemo(
    () => new HoldTimer(clock, { setHolding: setHoldingId, hide: () => void deps.host.hide() }),
    [clock, deps.host],
  );

  const markCopied = (id: string) => {
    clock.clearTimeout(timers.current.copied);
    setCopiedId(id);
    timers.current.copied = clock.setTimeout(() => setCopiedId(null), kCopiedMs);
  };
  const markSaved = (name: string, path: string) => {
    clock.clearTimeout(timers.current.saved);
    setSaved({ name, path });
    timers.current.saved = clock.setTimeout(() => setSaved(null), kSavedMs);
  };

  const phaseRef = useRef(keySnap.phase);
  phaseRef.current = keySnap.phase;
  const actions = useMemo(
    () =>
      makeClipActions({
        deps,
        phase: () => phaseRef.current,
        markCopied,
        markSaved,
        openUnlock: () => setDialog("unlock"),
      }),
    [deps],
  );

  // Handlers keep their identity across renders, so that the memoised parts
  // of the window skip a render that changed nothing of theirs.
  const setQuery = useCallback((next: string) => {
    setQueryState(next);
    setSelection(kTopSelection);
  }, []);
  const setFilter = useCallback((next: ClipFilter) => {
    setFilterState(next);
    setSelection({ id: null, index: lastIndex.current });
  }, []);
  const openUnlock = useCallback(() => setDialog("unlock"), []);

  const edge = useMemo(
    () => ({
      downloadUpdate: async () => {
        const path = "/#download";
        try {
          const link = await deps.session.webLink(path);
          if (link) return await deps.host.openUrl(link.url);
          throw new Error("no link");
        } catch {
          await deps.host.openUrl(new URL(path, deps.session.apiUrl).toString()).catch(() => undefined);
        }
      },
      changeTarget: (next: SendTarget) => {
        storeTarget(deps.storage, next);
        setStoredTarget(next);
      },
      sendFiles: (files: readonly File[]) => deps.uploads.enqueue(files, current.current.target),
      toastAction: () => {
        const action = deps.toasts.getSnapshot()?.action;
        deps.toasts.dismiss();
        action?.run();
      },
      showInFolder: (path: string) => void deps.host.showInFolder(path).catch(() => undefined),
      openEncryption: () => setDialog(phaseRef.current === "ready" ? "status" : "unlock"),
    }),
    [deps],
  );

  const dialogShown =
    !!keySnap.incoming ||
    (dialog === "unlock" && keySnap.phase === "locked") ||
    (dialog === "status" && keySnap.phase === "ready");

  // One handler for the whole window, reading the state of the moment.
  const current = useRef({ filtered, selected, query, dialogShown, actions, isMac, target });
  current.current = { filtered, selected, query, dialogShown, actions, isMac, target };

  useEffect(() => {
    const keyDown = (event: KeyboardEvent) => {
      const c = current.current;
      if (event.defaultPrevented || c.dialogShown) return;
      const focus = focusPlace(searchField.current);
      const result = keyAction(
        {
          focus,
          query: c.query,
          hasSelection: !!c.selected,
          selectedHasFile: !!c.selected?.file,
          textSelected: (window.getSelection()?.toString() ?? "") !== "",
          isMac: c.isMac,
        },
        event,
      );
      if (result.endHold) hold.end();
      if (result.preventDefault) event.preventDefault();
      const clip = c.selected;
      switch (result.effect.kind) {
        case "none":
          return;
        case "togglePin":
          if (clip) void c.actions.togglePin(clip);
          return;
        case "clearQuery":
          setQuery("");
          return;
        case "leaveField":
          (document.activeElement as HTMLElement | null)?.blur();
          return;
        case "hide":
          void deps.host.hide();
          return;
        case "move": {
          const delta = result.effect.delta;
          setSelection((s) => moveSelection(s, current.current.filtered, delta));
          return;
        }
        case "copyAndHold":
          if (!clip) return;
          hold.end();
          void c.actions.copy(clip);
          hold.start(clip.id);
          return;
        case "open":
          if (clip) void c.actions.open(clip);
          return;
        case "focusSearch":
          searchField.current?.focus();
          return;
        case "copy":
          if (clip) void c.actions.copy(clip);
          return;
        case "delete":
          if (clip) void c.actions.remove(clip);
          return;
      }
    };
    const keyUp = (event: KeyboardEvent) => {
      if (event.key === "Enter") hold.end();
    };
    const blur = () => hold.end();
    window.addEventListener("keydown", keyDown);
    window.addEventListener("keyup", keyUp);
    window.addEventListener("blur", blur);
    const stopFocus = deps.host.onFocusChanged((focused) => {
      if (!focused) hold.end();
    });
    const stopDrops = guardDrops(document, {
      onDragging: setDragging,
      onFiles: edge.sendFiles,
    });
    const tick = clock.setInterval(() => setNow(clock.now()), kTickMs);
    deps.host.appVersion().then(setAppVersion, () => undefined);
    return () => {
      window.removeEventListener("keydown", keyDown);
      window.removeEventListener("keyup", keyUp);
      window.removeEventListener("blur", blur);
      stopFocus();
      stopDrops();
      clock.clearInterval(tick);
      clock.clearTimeout(timers.current.copied);
      clock.clearTimeout(timers.current.saved);
      hold.end();
    };
  }, [deps, hold]);

  const bannerList = useMemo(
    () =>
      banners({
        status: clipSnap.status,
        pendingCount: clipSnap.pendingCount,
        settings,
        appVersion,
        phase: keySnap.phase,
        dismissedAnnouncement: dismissed,
      }),
    [clipSnap.status, clipSnap.pendingCount, account?.settings, appVersion, keySnap.phase, dismissed],
  );

  const row: RowShared = useMemo(
    () => ({
      now,
      isMac,
      getFileUrl: deps.files.getPreviewUrl,
      holdPreview: deps.files.holdPreview,
      onSelect: (clip: Clip) =>
        setSelection(selectAt(current.current.filtered.indexOf(clip), current.current.filtered)),
      onCopy: (clip: Clip) => void actions.copy(clip),
      onSave: (clip: Clip) => void actions.save(clip),
      onOpen: (clip: Clip) => void actions.open(clip),
      onTogglePin: (clip: Clip) => void actions.togglePin(clip),
      onDelete: (clip: Clip) => void actions.remove(clip),
      onOpenLink: (url: string) => void deps.host.openUrl(url).catch(() => undefined),
    }),
    [now, isMac, deps, actions],
  );

  const titleBar = useMemo(
    () =>
      renderTitleBar(
        <AccountMenu
          email={deps.session.email}
          isMac={isMac}
          accountLoaded={!!account}
          phase={keySnap.phase}
          onEncryption={edge.openEncryption}
          onSignOut={deps.session.signOut}
        />,
      ),
    [renderTitleBar, deps, isMac, !!account, keySnap.phase, edge],
  );

  return (
    <div class="main-window">
      {titleBar}
      <SearchRow field={searchField} query={query} count={filtered.length} onQuery={setQuery} />
      {teams && teams.length > 0 && <FilterTabs teams={teams} filter={filter} onFilter={setFilter} />}
      <Banners
        list={bannerList}
        keys={deps.keys}
        keySnapshot={keySnap}
        onLogInAgain={deps.session.signOut}
        onDownloadUpdate={edge.downloadUpdate}
        onOpenUnlock={openUnlock}
        onDismissAnnouncement={setDismissed}
      />
      {filtered.length > 0 ? (
        <ClipList
          clips={filtered}
          selectedId={selected?.id ?? null}
          copiedId={copiedId}
          holdingId={holdingId}
          row={row}
        />
      ) : (
        <EmptyState loaded={clipSnap.loaded} query={query} connecting={clipSnap.status === "connecting"} />
      )}
      <ToastBar toast={toast} saved={saved} onAction={edge.toastAction} onShowInFolder={edge.showInFolder} />
      <Composer
        target={target}
        teams={teams ?? kNoTeams}
        onChangeTarget={edge.changeTarget}
        onSend={actions.send}
        onFiles={edge.sendFiles}
        upload={upload}
        clock={clock}
        field={composerField}
      />
      <StatusLine file={selected?.file} isPicture={selected?.contentType === "image"} holding={holdingId !== null} />
      {dragging && <DropOverlay label={describeTarget(target, teams).label} />}
      {dialog === "unlock" && keySnap.phase === "locked" && (
        <UnlockDialog
          legacy={keySnap.legacy}
          engine={deps.keys}
          onClose={() => setDialog("none")}
          onDone={(message) => {
            deps.toasts.show(message);
            deps.refreshAccount();
          }}
        />
      )}
      {dialog === "status" && keySnap.phase === "ready" && (
        <StatusDialog
          snapshot={keySnap}
          engine={deps.keys}
          copyText={deps.copyText}
          onClose={() => setDialog("none")}
        />
      )}
      {keySnap.incoming && (
        <ApprovalDialog
          incoming={keySnap.incoming}
          engine={deps.keys}
          onDone={(message) => deps.toasts.show(message)}
        />
      )}
    </div>
  );
}
