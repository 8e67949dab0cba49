// The signed-in screen: search, filter tabs, banners, the clip list, the
// composer and the key hints, driven by the ClipStore, AccountInfo and the
// KeyEngine. Its own state is the window model's; this component feeds the
// model events and carries out the effects it answers.
import type { JSX } from "preact";
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { Timer } from "../../base";
import { ApprovalDialog } from "../../keys/dialogs/ApprovalDialog";
import { StatusDialog } from "../../keys/dialogs/StatusDialog";
import { UnlockDialog } from "../../keys/dialogs/UnlockDialog";
import type { MemberRoster } from "../../keys";
import { settingsWithDefaults, type SendTarget } from "../../service";
import { isPaused, pauseText, type PauseRequest } from "../../sync";
import { ExcludedProgramsDialog } from "../capture_settings/ExcludedProgramsDialog";
import { Composer } from "../composer/Composer";
import { describeTarget, effectiveTarget, readStoredTarget, storeTarget } from "../composer/send_target";
import type { Clip } from "../shared/clip";
import { guardDrops } from "../shared/drop_guard";
import { TitleBar } from "../title_bar/TitleBar";
import { MemberNotice } from "../team_members/MemberNotice";
import { memberNotice } from "../team_members/team_members";
import { TeamMembersDialog } from "../team_members/TeamMembersDialog";
import { useStore } from "../use_store";
import { AccountMenu } from "./AccountMenu";
import { makeClipActions } from "./actions";
import { banners, kUpdatePath, updateHost, updatePage } from "./banner_list";
import { Banners } from "./Banners";
import { ClipFilterMemo, warmSearchTexts, type ClipFilter } from "./clip_list";
import { ClipList, type RowShared } from "./ClipList";
import { excludableClip } from "./excludable";
import type { FocusPlace } from "./key_map";
import type { MainWindowDeps } from "./ports";
import { FilterTabs, SearchRow } from "./SearchRow";
import { DropOverlay, EmptyState, StatusLine, ToastBar } from "./StatusParts";
import { kTexts } from "./texts";
import {
  kInitialWindowState,
  selectedIndex,
  windowStep,
  type Step,
  type WindowEffect,
  type WindowEvent,
  type WindowState,
  type WindowTimer,
} from "./window_model";
import "./main_window.css";

export const kTickMs = 30_000;

const kNoTeams: readonly never[] = [];

/** The roster of a window built without team members (tests, screens of other states). */
const kEmptyRoster: MemberRoster = Object.freeze({ own: null, members: [] });
const kNoMembers = {
  subscribe: () => () => undefined,
  getSnapshot: (): MemberRoster => kEmptyRoster,
  confirm: async () => undefined,
};

export interface MainWindowProps {
  readonly deps: MainWindowDeps;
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

/**
 * A mouse press on one of the window's own controls (a tab, the paperclip,
 * a row's button) does not take the keyboard focus: the keys stay with the
 * list, so Enter copies the selected clip rather than pressing that control
 * again. Tab still reaches every control. Dialogs and menus keep their focus.
 */
function keepKeysWithList(event: MouseEvent): void {
  const target = event.target as Element | null;
  const control = target?.closest?.("button, [role=tab], a");
  if (!control || control.closest("[role=dialog], [role=menu]")) return;
  event.preventDefault();
  // A control focused from the keyboard before lets go too; a text field keeps its caret.
  const active = document.activeElement as HTMLElement | null;
  if (active?.matches("button, a, [role=tab]")) active.blur();
}

export function MainWindow({ deps }: MainWindowProps): JSX.Element {
  const { clock } = deps;
  const clipSnap = useStore(deps.clips);
  const keySnap = useStore(deps.keys);
  const account = useStore(deps.account);
  const toast = useStore(deps.toasts);
  const upload = useStore(deps.uploads);
  const desktop = useStore(deps.host.desktop);
  const capture = useStore(deps.capture);
  const members = deps.members ?? kNoMembers;
  const roster = useStore(members);
  const isMac = deps.userAgent.includes("Mac");

  const [view, setView] = useState<WindowState>(kInitialWindowState);
  const [appVersion, setAppVersion] = useState<string | undefined>(undefined);
  const [storedTarget, setStoredTarget] = useState<SendTarget>(() => readStoredTarget(deps.storage));
  const [now, setNow] = useState(() => clock.now());
  const searchField = useRef<HTMLInputElement>(null);
  const composerField = useRef<HTMLTextAreaElement>(null);
  const toldNoShortcut = useRef(false);

  const teams = account?.teams;
  const filterMemo = useMemo(() => new ClipFilterMemo(), []);
  const filtered = useMemo(
    () => filterMemo.filter(clipSnap.clips, teams, view.filter, view.query),
    [clipSnap.clips, teams, view.filter, view.query],
  );
  useEffect(
    () => warmSearchTexts(clipSnap.clips, (run) => clock.setTimeout(run, 0), clock.clearTimeout),
    [clipSnap.clips],
  );
  // Where the selection was last drawn: the fallback once its clip is gone.
  // Kept outside the state, so that rows moving under it cost no render.
  const lastDrawn = useRef(0);
  const index = selectedIndex(view.selection, filtered, lastDrawn.current);
  lastDrawn.current = Math.max(0, index);
  const selected = index >= 0 ? filtered[index] : undefined;
  const target = effectiveTarget(storedTarget, teams);
  const settings = account ? settingsWithDefaults(account.settings) : undefined;

  // The model's state of the moment, for events that come between renders.
  const state = useRef(view);
  const timers = useRef(new Map<WindowTimer, unknown>());
  const dispatch = useMemo(() => {
    const run = (effect: WindowEffect): void => {
      const handles = timers.current;
      switch (effect.kind) {
        case "startTimer": {
          clock.clearTimeout(handles.get(effect.timer));
          const timer = effect.timer;
          handles.set(
            timer,
            clock.setTimeout(() => {
              handles.delete(timer);
              dispatchNow({ kind: "timer", timer });
            }, effect.ms),
          );
          return;
        }
        case "stopTimer":
          clock.clearTimeout(handles.get(effect.timer));
          handles.delete(effect.timer);
          return;
        case "hide":
          void deps.host.hide();
          return;
        case "focusSearch":
          searchField.current?.focus();
          return;
        case "leaveField":
          (document.activeElement as HTMLElement | null)?.blur();
          return;
        case "copy":
          void actions.current.copy(effect.clip);
          return;
        case "open":
          void actions.current.open(effect.clip);
          return;
        case "togglePin":
          void actions.current.togglePin(effect.clip);
          return;
        case "remove":
          void actions.current.remove(effect.clip);
          return;
      }
    };
    const dispatchNow = (event: WindowEvent): Step => {
      const result = windowStep(state.current, event);
      if (result.state !== state.current) {
        state.current = result.state;
        setView(result.state);
      }
      for (const effect of result.effects) run(effect);
      return result;
    };
    return dispatchNow;
  }, [deps]);

  // Said once: the window can still be shown from the tray or by starting
  // the program again.
  useEffect(() => {
    if (desktop.shortcutWorks !== false || toldNoShortcut.current) return;
    toldNoShortcut.current = true;
    deps.toasts.show(kTexts.noShortcut);
  }, [desktop.shortcutWorks]);

  const phaseRef = useRef(keySnap.phase);
  phaseRef.current = keySnap.phase;
  useEffect(() => void dispatch({ kind: "phase", phase: keySnap.phase }), [keySnap.phase]);

  const actions = useRef(
    makeClipActions({
      deps,
      phase: () => phaseRef.current,
      markCopied: (id) => void dispatch({ kind: "copied", id }),
      markSaved: (id, name, path) => void dispatch({ kind: "saved", id, name, path }),
      openUnlock: () => void dispatch({ kind: "openUnlock", phase: phaseRef.current }),
    }),
  );

  // One handler for the whole window, reading the list of the moment.
  const drawn = useRef({ list: filtered, at: index });
  drawn.current = { list: filtered, at: index };

  // Handlers keep their identity across renders, so that the memoised parts
  // of the window skip a render that changed nothing of theirs.
  const edge = useMemo(
    () => ({
      setQuery: (query: string) => void dispatch({ kind: "query", query }),
      setFilter: (filter: ClipFilter) => void dispatch({ kind: "filter", filter, ...drawn.current }),
      openUnlock: () => void dispatch({ kind: "openUnlock", phase: phaseRef.current }),
      closeDialog: () => void dispatch({ kind: "closeDialog" }),
      dismissAnnouncement: (text: string) => void dispatch({ kind: "dismissAnnouncement", text }),
      openMembers: () => void dispatch({ kind: "openMembers", phase: phaseRef.current }),
      downloadUpdate: async () => {
        if (updateHost(deps.session.apiUrl) === null) return deps.toasts.show(kTexts.updateNotHttps);
        const link = await deps.session.webLink(kUpdatePath).catch(() => undefined);
        const page = updatePage(deps.session.apiUrl, link?.url);
        if (page !== null) await deps.host.openUrl(page).catch(() => undefined);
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
      toggleAccountMenu: () => void dispatch({ kind: "toggleAccountMenu" }),
      closeAccountMenu: () => void dispatch({ kind: "closeAccountMenu" }),
      openEncryption: () => void dispatch({ kind: "openEncryption", phase: phaseRef.current }),
      openPrograms: () => void dispatch({ kind: "openPrograms" }),
      pause: (request: PauseRequest) => deps.capture.pause(request),
      resume: () => deps.capture.pause("resume"),
    }),
    [deps],
  );

  const current = useRef({ target, incoming: !!keySnap.incoming, isMac });
  current.current = { target, incoming: !!keySnap.incoming, isMac };

  useEffect(() => {
    const keyDown = (event: KeyboardEvent) => {
      if (event.defaultPrevented) return;
      const result = dispatch({
        kind: "key",
        press: event,
        focus: focusPlace(searchField.current),
        textSelected: (window.getSelection()?.toString() ?? "") !== "",
        isMac: current.current.isMac,
        foreignDialog: current.current.incoming,
        ...drawn.current,
      });
      if (result.preventDefault) event.preventDefault();
    };
    const keyUp = (event: KeyboardEvent) => void dispatch({ kind: "keyUp", key: event.key });
    const blur = () => void dispatch({ kind: "focusLost" });
    window.addEventListener("keydown", keyDown);
    window.addEventListener("keyup", keyUp);
    window.addEventListener("blur", blur);
    document.addEventListener("mousedown", keepKeysWithList);
    const stopFocus = deps.host.onFocusChanged((focused) => {
      if (!focused) dispatch({ kind: "focusLost" });
    });
    // Relative times move on while the window is seen; hidden, the last
    // pending tick is the last one, and shown again they catch up at once.
    const tick = new Timer(clock);
    const moveOn = () => {
      setNow(clock.now());
      if (!deps.host.hidden()) tick.arm(kTickMs, moveOn);
    };
    tick.arm(kTickMs, moveOn);
    const stopShown = deps.host.onShown(() => {
      dispatch({ kind: "shown" });
      if (!tick.pending) moveOn();
    });
    const stopDrops = guardDrops(document, {
      onDragging: (dragging) => void dispatch({ kind: "dragging", dragging }),
      onFiles: edge.sendFiles,
    });
    deps.host.appVersion().then(setAppVersion, () => undefined);
    return () => {
      window.removeEventListener("keydown", keyDown);
      window.removeEventListener("keyup", keyUp);
      window.removeEventListener("blur", blur);
      document.removeEventListener("mousedown", keepKeysWithList);
      stopFocus();
      stopShown();
      stopDrops();
      tick.stop();
      dispatch({ kind: "leave" });
      for (const handle of timers.current.values()) clock.clearTimeout(handle);
      timers.current.clear();
    };
  }, [deps]);

  const bannerList = useMemo(
    () =>
      banners({
        status: clipSnap.status,
        pendingCount: clipSnap.pendingCount,
        settings,
        appVersion,
        phase: keySnap.phase,
        keyError: keySnap.error,
        storeError: keySnap.storeError,
        dismissedAnnouncement: view.dismissedAnnouncement,
      }),
    [
      clipSnap.status,
      clipSnap.pendingCount,
      account?.settings,
      appVersion,
      keySnap.phase,
      keySnap.error,
      keySnap.storeError,
      view.dismissedAnnouncement,
    ],
  );

  const row: RowShared = useMemo(
    () => ({
      now,
      isMac,
      getFileUrl: deps.files.getPreviewUrl,
      holdPreview: deps.files.holdPreview,
      onSelect: (clip: Clip) => void dispatch({ kind: "pick", id: clip.id }),
      onCopy: (clip: Clip) => void actions.current.copy(clip),
      onSave: (clip: Clip) => void actions.current.save(clip),
      onOpen: (clip: Clip) => void actions.current.open(clip),
      onTogglePin: (clip: Clip) => void actions.current.togglePin(clip),
      onDelete: (clip: Clip) => void actions.current.remove(clip),
      onOpenLink: (url: string) => void deps.host.openUrl(url).catch(() => undefined),
      onExcludeProgram: (program: string) => {
        deps.capture.exclude(program);
        deps.toasts.show(kTexts.excluded(program));
      },
    }),
    [now, isMac, deps],
  );

  const accountLoaded = !!account;
  const hasMembers = roster.members.length > 0;
  const paused = isPaused(capture.pause, now);
  const excludable = useMemo(
    () => excludableClip(capture, clipSnap.latest, desktop.clipboardOwners),
    [capture, clipSnap.latest, desktop.clipboardOwners],
  );
  const titleBar = useMemo(
    () => (
      <TitleBar window={deps.host} brand>
        <AccountMenu
          email={deps.session.email}
          isMac={isMac}
          open={view.accountMenu}
          accountLoaded={accountLoaded}
          phase={keySnap.phase}
          onToggle={edge.toggleAccountMenu}
          onClose={edge.closeAccountMenu}
          onEncryption={edge.openEncryption}
          {...(hasMembers ? { onTeamMembers: edge.openMembers } : {})}
          paused={paused}
          onPause={edge.pause}
          onPrograms={edge.openPrograms}
          onSignOut={deps.session.signOut}
          onQuit={desktop.trayShown === false ? () => void deps.host.quit() : undefined}
        />
      </TitleBar>
    ),
    [deps, isMac, view.accountMenu, accountLoaded, keySnap.phase, edge, hasMembers, desktop.trayShown, paused],
  );

  const holdingId = view.hold?.shown ? view.hold.id : null;
  const notice = memberNotice(roster, teams ?? kNoTeams);
  return (
    <div class="main-window">
      {titleBar}
      <SearchRow field={searchField} query={view.query} count={filtered.length} onQuery={edge.setQuery} />
      {teams && teams.length > 0 && <FilterTabs teams={teams} filter={view.filter} onFilter={edge.setFilter} />}
      <Banners
        list={bannerList}
        keys={deps.keys}
        keySnapshot={keySnap}
        onLogInAgain={deps.session.signOut}
        onDownloadUpdate={edge.downloadUpdate}
        updateHost={updateHost(deps.session.apiUrl)}
        onRetryKeys={deps.refreshAccount}
        onOpenUnlock={edge.openUnlock}
        onDismissAnnouncement={edge.dismissAnnouncement}
      />
      {notice && <MemberNotice text={notice} onReview={edge.openMembers} />}
      {filtered.length > 0 ? (
        <ClipList
          clips={filtered}
          selectedId={selected?.id ?? null}
          copiedId={view.copiedId}
          holdingId={holdingId}
          shownRound={view.shownRound}
          excludable={excludable}
          row={row}
        />
      ) : (
        <EmptyState loaded={clipSnap.loaded} query={view.query} connecting={clipSnap.status === "connecting"} />
      )}
      <ToastBar toast={toast} saved={view.saved} onAction={edge.toastAction} onShowInFolder={edge.showInFolder} />
      <Composer
        target={target}
        teams={teams ?? kNoTeams}
        onChangeTarget={edge.changeTarget}
        onSend={actions.current.send}
        onFiles={edge.sendFiles}
        upload={upload}
        clock={clock}
        field={composerField}
      />
      <StatusLine
        file={selected?.file}
        isPicture={selected?.contentType === "image"}
        holding={holdingId !== null}
        paused={pauseText(capture.pause, now)}
        onResume={edge.resume}
      />
      {view.dragging && <DropOverlay label={describeTarget(target, teams).label} />}
      {view.dialog === "unlock" && keySnap.phase === "locked" && (
        <UnlockDialog
          legacy={keySnap.legacy}
          engine={deps.keys}
          onClose={edge.closeDialog}
          onDone={(message) => {
            deps.toasts.show(message);
            deps.refreshAccount();
          }}
        />
      )}
      {view.dialog === "status" && keySnap.phase === "ready" && (
        <StatusDialog snapshot={keySnap} engine={deps.keys} copyText={deps.copyText} onClose={edge.closeDialog} />
      )}
      {view.dialog === "programs" && (
        <ExcludedProgramsDialog
          programs={capture.excluded}
          available={desktop.clipboardOwners}
          onAdd={(program) => deps.capture.exclude(program)}
          onRemove={(program) => deps.capture.include(program)}
          onClose={edge.closeDialog}
        />
      )}
      {view.dialog === "members" && (
        <TeamMembersDialog
          roster={roster}
          teams={teams ?? kNoTeams}
          onConfirm={(userId) => members.confirm(userId)}
          onClose={edge.closeDialog}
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
