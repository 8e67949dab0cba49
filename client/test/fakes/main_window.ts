// Stand-ins for the stores and services the main window is given: used by
// the component tests, the screenshots and the benchmarks, never by the app.
import type { DesktopFacts } from "../../host";
import type { AccountInfo, SendTarget } from "../../service";
import { makeClipRecord } from "../../service/testing";
import {
  addProgram,
  kDefaultExcludedPrograms,
  kNotPaused,
  removeProgram,
  requestPause,
  type CaptureSnapshot,
} from "../../sync";
import type { KeyEnginePort, KeySnapshot } from "../../keys/dialogs/ports";
import { kInitialKeySnapshot } from "../../keys/engine";
import type { UploadStatus } from "../../ui/composer/ports";
import { FakeClock } from "../../base/testing";
import type { ClipSnapshot, MainWindowDeps, Toast, ToastAction, ViewerOpenRequest } from "../../ui/main_window/ports";
import type { Clip } from "../../ui/shared/clip";

export class FakeStore<T> {
  private readonly listeners = new Set<() => void>();
  constructor(private value: T) {}
  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
  getSnapshot = (): T => this.value;
  set(value: T): void {
    this.value = value;
    for (const listener of [...this.listeners]) listener();
  }
  update(change: (value: T) => T): void {
    this.set(change(this.value));
  }
}

export function fakeClip(id: string, extra: Partial<Clip> = {}): Clip {
  const at = "2026-12-14T10:00:00Z";
  return { ...makeClipRecord({ id, content: `clip ${id}`, createdAt: at, lastCopiedAt: at }), ...extra };
}

/** A ready engine with nothing pending; spread it with another phase for the other screens. */
export const kFakeKeySnapshot = { ...kInitialKeySnapshot, phase: "ready" as const } satisfies KeySnapshot;

export interface FakeWorld {
  readonly deps: MainWindowDeps;
  readonly clips: FakeStore<ClipSnapshot>;
  readonly keys: FakeStore<KeySnapshot>;
  readonly account: FakeStore<AccountInfo | undefined>;
  readonly toast: FakeStore<Toast | null>;
  readonly upload: FakeStore<UploadStatus | null>;
  readonly desktop: FakeStore<DesktopFacts>;
  readonly capture: FakeStore<CaptureSnapshot>;
  readonly clock: FakeClock;
  /** Every call the window made, in order, as short texts. */
  readonly calls: string[];
  readonly storage: Map<string, string>;
  /** Makes the next calls of an operation fail with this message. */
  readonly failures: Map<string, string>;
  /** The host shows the window again after it was hidden. */
  showWindow(): void;
  /** The host hides the window in the tray. */
  hideWindow(): void;
}

export function fakeAccount(extra: Partial<AccountInfo> = {}): AccountInfo {
  return {
    user: { id: "u1", email: "ada@example.com" },
    e2ee: { keyId: null, publicKey: null, legacy: null },
    teams: [],
    settings: {},
    ...extra,
  };
}

export function fakeWorld(clips: readonly Clip[] = [], options: { userAgent?: string; now?: number } = {}): FakeWorld {
  const calls: string[] = [];
  const failures = new Map<string, string>();
  const shownHandlers = new Set<() => void>();
  let hidden = false;
  const clock = new FakeClock();
  if (options.now) clock.advanceSync(options.now);
  const storage = new Map<string, string>();
  const clipStore = new FakeStore<ClipSnapshot>({
    clips,
    latest: clips[0],
    status: "synced",
    loaded: true,
    pendingCount: 0,
  });
  const keyStore = new FakeStore<KeySnapshot>(kFakeKeySnapshot);
  const account = new FakeStore<AccountInfo | undefined>(fakeAccount());
  const toast = new FakeStore<Toast | null>(null);
  const upload = new FakeStore<UploadStatus | null>(null);
  const desktop = new FakeStore<DesktopFacts>({ trayShown: true, shortcutWorks: true, clipboardOwners: true });
  const capture = new FakeStore<CaptureSnapshot>({
    pause: kNotPaused,
    excluded: kDefaultExcludedPrograms,
    lastCapture: null,
  });
  const op =
    <A extends unknown[], R>(name: string, result: (...args: A) => R) =>
    async (...args: A): Promise<R> => {
      calls.push(
        [
          name,
          ...args.map((a) => (typeof a === "object" && a && "id" in a ? (a as { id: string }).id : String(a))),
        ].join(" "),
      );
      const failure = failures.get(name);
      if (failure !== undefined) throw new Error(failure);
      return result(...args);
    };
  const keys: KeyEnginePort = {
    subscribe: keyStore.subscribe,
    getSnapshot: keyStore.getSnapshot,
    confirmCode: op("confirmCode", () => undefined),
    retryPairing: op("retryPairing", () => undefined),
    claimIncoming: op("claimIncoming", () => undefined),
    approveIncoming: op("approveIncoming", () => undefined),
    denyIncoming: op("denyIncoming", () => undefined),
    dismissIncoming: op("dismissIncoming", () => undefined),
    recoveryWords: op("recoveryWords", () => Array.from({ length: 24 }, (_, i) => `word${i + 1}`).join(" ")),
    recover: op("recover", () => undefined),
    unlockWithPassphrase: op("unlockWithPassphrase", () => undefined),
    reset: op("reset", () => undefined),
  };
  const deps: MainWindowDeps = {
    clips: {
      subscribe: clipStore.subscribe,
      getSnapshot: clipStore.getSnapshot,
      push: op("push", (_text: string, _target: SendTarget) => "sent" as const),
      setPinned: op("setPinned", (clip: Clip, isPinned: boolean) => {
        clipStore.update((s) => {
          const changed = { ...clip, isPinned };
          const rest = s.clips.filter((c) => c.id !== clip.id);
          return { ...s, clips: isPinned ? [changed, ...rest] : [...rest, changed] };
        });
      }),
      remove: op("remove", (clip: Clip) => {
        clipStore.update((s) => ({ ...s, clips: s.clips.filter((c) => c.id !== clip.id) }));
      }),
    },
    keys,
    account: { subscribe: account.subscribe, getSnapshot: account.getSnapshot },
    refreshAccount: () => void calls.push("refreshAccount"),
    toasts: {
      subscribe: toast.subscribe,
      getSnapshot: toast.getSnapshot,
      show: (text: string, action?: ToastAction) => {
        calls.push(`toast ${text}`);
        toast.set(action ? { text, action } : { text });
      },
      dismiss: () => toast.set(null),
    },
    capture: {
      subscribe: capture.subscribe,
      getSnapshot: capture.getSnapshot,
      pause: (request) => {
        calls.push(`pause ${request}`);
        capture.update((c) => ({ ...c, pause: requestPause(request, clock.now()) }));
      },
      exclude: (program) => {
        calls.push(`exclude ${program}`);
        capture.update((c) => ({ ...c, excluded: addProgram(c.excluded, program) }));
      },
      include: (program) => {
        calls.push(`include ${program}`);
        capture.update((c) => ({ ...c, excluded: removeProgram(c.excluded, program) }));
      },
    },
    files: {
      getFileUrl: op("getFileUrl", () => "data:image/gif;base64,R0lGODlhAQABAAAAACw="),
      getPreviewUrl: op("getPreviewUrl", () => "data:image/gif;base64,R0lGODlhAQABAAAAACw="),
      holdPreview: () => () => undefined,
      saveEncryptedFile: op("saveEncryptedFile", (clip: Clip) => `/home/ada/Downloads/${clip.file?.name ?? ""}`),
      downloadPlainFile: op("downloadPlainFile", (clip: Clip) => `/home/ada/Downloads/${clip.file?.name ?? ""}`),
      copyImageToClipboard: op("copyImageToClipboard", () => undefined),
    },
    uploads: {
      subscribe: upload.subscribe,
      getSnapshot: upload.getSnapshot,
      enqueue: (files: readonly File[], target: SendTarget) =>
        void calls.push(`enqueue ${files.map((f) => f.name).join(",")} ${target}`),
    },
    host: {
      hide: () => void calls.push("hide"),
      quit: () => void calls.push("quit"),
      desktop,
      minimize: () => void calls.push("minimize"),
      startDragging: () => void calls.push("startDragging"),
      appVersion: async () => "1.0.0",
      openUrl: op("openUrl", () => undefined),
      showInFolder: op("showInFolder", () => undefined),
      onFocusChanged: () => () => undefined,
      onShown: (handler) => {
        shownHandlers.add(handler);
        return () => void shownHandlers.delete(handler);
      },
      hidden: () => hidden,
    },
    session: {
      email: "ada@example.com",
      apiUrl: "http://127.0.0.1:1",
      signOut: () => void calls.push("signOut"),
      webLink: op("webLink", (path: string) => ({ url: `http://127.0.0.1:1/link${path}` })),
    },
    copyText: op("copyText", () => undefined),
    openViewer: op("openViewer", (_request: ViewerOpenRequest) => undefined),
    storage: {
      getItem: (key) => storage.get(key) ?? null,
      setItem: (key, value) => void storage.set(key, value),
    },
    userAgent: options.userAgent ?? "Mozilla/5.0 (X11; Linux x86_64)",
    clock,
  };
  const showWindow = () => {
    hidden = false;
    for (const handler of [...shownHandlers]) handler();
  };
  const hideWindow = () => void (hidden = true);
  return {
    deps,
    clips: clipStore,
    keys: keyStore,
    account,
    toast,
    upload,
    desktop,
    capture,
    clock,
    calls,
    storage,
    failures,
    showWindow,
    hideWindow,
  };
}
