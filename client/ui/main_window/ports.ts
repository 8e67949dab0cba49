// What the main window calls, declared by shape: the stores and services it
// shows are built elsewhere and handed in when the signed-in screen starts.
import type { Clock, ReadableStore } from "../../base";
import type { AccountInfo, SendTarget } from "../../service";
import type { CaptureSnapshot, PauseRequest } from "../../sync";
import type { DesktopFacts } from "../../host";
import type { MemberRoster } from "../../keys";
import type { KeyEnginePort } from "../../keys/dialogs/ports";
import type { UploadStatus } from "../composer/ports";
import type { Clip } from "../shared/clip";

/** `waiting`: queued until this computer has its key; `queued`: until the service answers. */
export type SendResult = "sent" | "queued" | "waiting";

export type ClipStatus = "connecting" | "synced" | "unauthorized" | "offline" | "error" | "waiting";

export interface ClipSnapshot {
  readonly clips: readonly Clip[];
  readonly latest?: Clip | null | undefined;
  readonly status: ClipStatus;
  readonly loaded: boolean;
  readonly pendingCount: number;
}

export interface ClipStorePort extends ReadableStore<ClipSnapshot> {
  push(text: string, sendTarget: SendTarget): Promise<SendResult>;
  setPinned(clip: Clip, isPinned: boolean): Promise<unknown>;
  remove(clip: Clip): Promise<unknown>;
}

export interface ToastAction {
  readonly label: string;
  readonly run: () => void;
}

export interface Toast {
  readonly text: string;
  readonly action?: ToastAction | undefined;
}

/** The toast line: at most one toast, replaced by the next. */
export interface ToastsPort extends ReadableStore<Toast | null | undefined> {
  show(text: string, action?: ToastAction): void;
  /** Removes the toast that is shown (after its action ran). */
  dismiss(): void;
}

export interface FilesPort {
  getFileUrl(clip: Clip): Promise<string>;
  /** The list's automatic preview: small pictures only. */
  getPreviewUrl(clip: Clip): Promise<string>;
  /** Keeps the clip's picture from leaving the preview cache until the answer is called. */
  holdPreview(clipId: string): () => void;
  saveEncryptedFile(clip: Clip): Promise<string>;
  /** The host's own download of an unencrypted file clip; answers the path. */
  downloadPlainFile(clip: Clip): Promise<string>;
  copyImageToClipboard(url: string): Promise<void>;
}

export interface UploadsPort extends ReadableStore<UploadStatus | null | undefined> {
  enqueue(files: readonly File[], sendTarget: SendTarget): void;
}

export interface HostPort {
  hide(): Promise<void> | void;
  /** Ends the program: the menu's way out where no tray shows the icon. */
  quit(): Promise<void> | void;
  /** Whether a tray shows the icon and whether the global shortcut works. */
  readonly desktop: ReadableStore<DesktopFacts>;
  minimize(): Promise<void> | void;
  startDragging(): Promise<void> | void;
  appVersion(): Promise<string>;
  openUrl(url: string): Promise<void>;
  showInFolder(path: string): Promise<void>;
  /** Calls back on every focus change of this window; answers the unsubscribe. */
  onFocusChanged(handler: (focused: boolean) => void): () => void;
  /** Calls back whenever the window is shown again after being hidden; answers the unsubscribe. */
  onShown(handler: () => void): () => void;
  /** Whether the window is hidden now (in the tray or minimised). */
  hidden(): boolean;
}

/** This computer's capture pause and excluded programs. */
export interface CapturePort extends ReadableStore<CaptureSnapshot> {
  pause(request: PauseRequest): void;
  exclude(program: string): void;
  include(program: string): void;
}

export interface SessionPort {
  readonly email: string | null;
  readonly apiUrl: string;
  signOut(): void;
  /** Asks the service for a signed-in link to one of its web pages. */
  webLink(path: string): Promise<{ readonly url: string } | undefined>;
}

export interface ViewerOpenRequest {
  readonly id: string;
  readonly file: NonNullable<Clip["file"]>;
  readonly encrypted: boolean;
  readonly fileCipher?: Clip["fileCipher"];
}

/** Everything the main screen is given for one signed-in session. */
export interface MainWindowDeps {
  readonly clips: ClipStorePort;
  readonly keys: KeyEnginePort;
  /** Team members' identities and the user's confirmation of them. */
  readonly members?: ReadableStore<MemberRoster> & { confirm(userId: string): Promise<void> };
  /** AccountInfo as AccountRefresh keeps it; undefined until it has loaded. */
  readonly account: ReadableStore<AccountInfo | undefined>;
  refreshAccount(): void;
  readonly toasts: ToastsPort;
  readonly capture: CapturePort;
  readonly files: FilesPort;
  readonly uploads: UploadsPort;
  readonly host: HostPort;
  readonly session: SessionPort;
  copyText(text: string): Promise<void>;
  openViewer(request: ViewerOpenRequest): Promise<void>;
  readonly storage: Pick<Storage, "getItem" | "setItem">;
  /** The web view's user-agent text; "Mac" in it means Command keys. */
  readonly userAgent: string;
  /** Injected so the hold and feedback timers are testable. */
  readonly clock: Clock;
}
