// The main window's upload queue: files sent one after another, each failure
// reported and the next file started.
import type { SendTarget } from "../service";
import type { Progress } from "./storage_put";
import type { UploadSource } from "./upload_file";

/** What the composer shows while the queue runs. */
export interface UploadStatus {
  readonly name: string;
  /** 0 to 1, of the encrypted bytes. */
  readonly progress: number;
  /** Files waiting behind this one when it started. */
  readonly queued: number;
}

export interface UploadQueueDeps {
  readonly sendFile: (file: UploadSource, sendTarget: SendTarget, onProgress: Progress) => Promise<unknown>;
  /** Shows one toast line. */
  readonly toast: (text: string) => void;
  /** Called each time the queue has emptied (the account's usage changed). */
  readonly refreshAccount: () => void;
}

export interface UploadQueue {
  /** Adds `files`, in order, for `sendTarget`; starts them unless a file is running. */
  add(files: Iterable<UploadSource>, sendTarget: SendTarget): void;
  subscribe(listener: () => void): () => void;
  /** The upload status, or null while the queue is idle. */
  getSnapshot(): UploadStatus | null;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function createUploadQueue(deps: UploadQueueDeps): UploadQueue {
  const entries: { file: UploadSource; sendTarget: SendTarget }[] = [];
  const listeners = new Set<() => void>();
  let status: UploadStatus | null = null;

  const publish = (next: UploadStatus | null) => {
    if (Object.is(next, status)) return;
    status = next;
    for (const listener of [...listeners]) listener();
  };

  async function run(): Promise<void> {
    for (let entry = entries[0]; entry; entry = entries[0]) {
      const name = entry.file.name || "file";
      const queued = entries.length - 1;
      publish({ name, progress: 0, queued });
      try {
        await deps.sendFile(entry.file, entry.sendTarget, (progress) => publish({ name, progress, queued }));
      } catch (error) {
        deps.toast(`couldn't send ${name}: ${messageOf(error)}`);
      }
      entries.shift();
    }
    publish(null);
    deps.refreshAccount();
  }

  return {
    add(files, sendTarget) {
      const wasEmpty = entries.length === 0;
      for (const file of files) entries.push({ file, sendTarget });
      if (wasEmpty && entries.length > 0) void run();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    getSnapshot: () => status,
  };
}
