// What the viewer window calls, by shape. `S` is the service client the
// viewer builds from the stored session.
import type { FileCipher } from "../../crypto";
import type { HandoverRecord, ViewerHost } from "./handover";
import type { Clock } from "../shared/clock";

export interface ViewerFiles<S> {
  signedFileUrl(client: S, clipId: string, disposition: "inline" | "attachment"): Promise<string>;
  decryptedPreviewUrl(client: S, record: HandoverRecord, cipher: FileCipher): Promise<string>;
  saveEncryptedFile(client: S, record: HandoverRecord, cipher: FileCipher): Promise<string>;
  downloadPlainFile(client: S, record: HandoverRecord): Promise<string>;
  copyImageToClipboard(url: string): Promise<void>;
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
  readonly storage: Pick<Storage, "getItem">;
  /** Calls back when another window changes the stored value of `key`. */
  onStorageChange(key: string, run: () => void): () => void;
  /**
   * A service client from the session stored now, or null when signed out.
   * Asked again for every record, so a sign-in since the last one counts.
   */
  loadSession(): Promise<S | null> | S | null;
  readonly files: ViewerFiles<S>;
  readonly host: Pick<ViewerHost, "viewerKeyGet">;
  readonly window: ViewerWindowOps;
  readonly clock: Clock;
}
