// What the viewer window calls, by shape. `S` is the service client the
// viewer builds from the stored session.
import type { ViewedFileOps } from "../../files";
import type { Clock } from "../../base";

export interface ViewerFiles<S> extends ViewedFileOps<S> {
  copyImageToClipboard(url: string): Promise<void>;
  /** Revokes this window's decrypted previews. */
  revokePreviews(): void;
}

export interface ViewerWindowOps {
  setTitle(title: string): Promise<void> | void;
  minimize(): Promise<void> | void;
  toggleMaximize(): Promise<void> | void;
  close(): Promise<void> | void;
  startDragging(): Promise<void> | void;
  showInFolder(path: string): Promise<void>;
}

export interface ViewerDeps<S> {
  readonly storage: Pick<Storage, "getItem" | "removeItem">;
  /** Calls back when another window changes the stored value of `key`. */
  onStorageChange(key: string, run: () => void): () => void;
  /**
   * A service client from the session stored now, or null when signed out.
   * Asked again for every record, so a sign-in since the last one counts.
   */
  loadSession(): Promise<S | null> | S | null;
  /** Calls back when another window signs out; answers the unsubscribe. */
  onSignOut(run: () => void): () => void;
  readonly files: ViewerFiles<S>;
  readonly window: ViewerWindowOps;
  readonly clock: Clock;
}
