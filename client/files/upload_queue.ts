// The main window's upload queue: files sent one after another, each failure
// reported and the next file started.
import { type ReadableStore, Store } from "../base";
import type { SendTarget } from "../service";
import type { Progress } from "./storage_put";
import type { UploadSource } from "./upload_file";

/** What the composer shows while the queue runs. */
export interface UploadStatus {
  readonly name: string;
  /** 0 to 1, of the encrypted bytes, in whole percent. */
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

/** Its snapshot: the upload status, or null while the queue is idle. */
export interface UploadQueue extends ReadableStore<UploadStatus | null> {
  /** Adds `files`, in order, for `sendTarget`; starts them unless a file is running. */
  add(files: Iterable<UploadSource>, sendTarget: SendTarget): void;
}

/**
 * The progress a status shows, which is all the composer draws. The engine
 * reports an upload's progress every 8 KiB, four thousand times for 32 MiB,
 * and a status for each redrew the window as often: the garbage of those
 * redraws grew the web process by some 100 MiB while such a file was sent.
 */
const shownProgress = (fraction: number) => Math.floor(fraction * 100) / 100;

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

class Queue extends Store<UploadStatus | null> implements UploadQueue {
  readonly #deps: UploadQueueDeps;
  readonly #entries: { file: UploadSource; sendTarget: SendTarget }[] = [];

  constructor(deps: UploadQueueDeps) {
    super(null);
    this.#deps = deps;
  }

  add(files: Iterable<UploadSource>, sendTarget: SendTarget): void {
    const wasEmpty = this.#entries.length === 0;
    for (const file of files) this.#entries.push({ file, sendTarget });
    if (wasEmpty && this.#entries.length > 0) void this.#run();
  }

  async #run(): Promise<void> {
    const entries = this.#entries;
    for (let entry = entries[0]; entry; entry = entries[0]) {
      const name = entry.file.name || "file";
      const queued = entries.length - 1;
      let shown = 0;
      this.set({ name, progress: shown, queued });
      try {
        await this.#deps.sendFile(entry.file, entry.sendTarget, (fraction) => {
          const progress = shownProgress(fraction);
          if (progress === shown) return;
          shown = progress;
          this.set({ name, progress, queued });
        });
      } catch (error) {
        this.#deps.toast(`couldn't send ${name}: ${messageOf(error)}`);
      }
      entries.shift();
    }
    this.set(null);
    this.#deps.refreshAccount();
  }
}

export function createUploadQueue(deps: UploadQueueDeps): UploadQueue {
  return new Queue(deps);
}
