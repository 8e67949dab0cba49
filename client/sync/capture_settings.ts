// This computer's capture settings as a store: the pause and the excluded
// programs, kept in local storage, told to the host (the watcher's gate and
// the tray's tooltip) at start and at every change; the tray's capture items
// come back as pause requests. It also keeps which program the newest
// capture came from, for "exclude the program of the last clip".
import {
  addProgram,
  excludedProgramsRecord,
  kExcludedProgramsKey,
  readExcludedPrograms,
  removeProgram,
} from "./excluded_programs";
import type { Timers } from "./failures";
import type { TextStorage } from "./outbox";
import {
  currentPause,
  isPaused,
  kPauseKey,
  pauseRecord,
  readPauseRecord,
  requestPause,
  trayTooltip,
  type Pause,
  type PauseRequest,
} from "./pause";

/** The host's side of the settings. */
export interface CaptureHost {
  setRules(paused: boolean, excluded: readonly string[]): Promise<void>;
  setTooltip(text: string): Promise<void>;
  /** Calls back for each capture item of the tray menu; answers the unsubscribe. */
  onTrayItem(handler: (request: PauseRequest) => void): () => void;
}

export interface LastCapture {
  readonly text: string;
  readonly program: string;
}

export interface CaptureSnapshot {
  readonly pause: Pause;
  readonly excluded: readonly string[];
  /** The newest text captured here and the program it was copied in; null when unknown. */
  readonly lastCapture: LastCapture | null;
}

export interface CaptureSettingsOptions {
  readonly storage: TextStorage | undefined;
  readonly host: CaptureHost;
  readonly timers: Pick<Timers, "setTimeout" | "clearTimeout">;
  readonly now: () => number;
}

export class CaptureSettings {
  readonly #options: CaptureSettingsOptions;
  readonly #listeners = new Set<() => void>();
  #snapshot: CaptureSnapshot;
  #expiry: unknown;
  #stopTray: (() => void) | undefined;

  constructor(options: CaptureSettingsOptions) {
    this.#options = options;
    this.#snapshot = {
      pause: readPauseRecord(this.#read(kPauseKey), options.now()),
      excluded: readExcludedPrograms(this.#read(kExcludedProgramsKey)),
      lastCapture: null,
    };
  }

  subscribe(listener: () => void): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  getSnapshot(): CaptureSnapshot {
    return this.#snapshot;
  }

  /** Tells the host the settings and starts taking the tray's requests. */
  start(): void {
    this.#stopTray ??= this.#options.host.onTrayItem((request) => this.pause(request));
    this.#tellHost();
  }

  dispose(): void {
    this.#stopTray?.();
    this.#stopTray = undefined;
    this.#options.timers.clearTimeout(this.#expiry);
  }

  pause(request: PauseRequest): void {
    const pause = requestPause(request, this.#options.now());
    this.#write(kPauseKey, pauseRecord(pause));
    this.#set({ pause });
    this.#tellHost();
  }

  exclude(program: string): void {
    this.#changeExcluded(addProgram(this.#snapshot.excluded, program));
  }

  include(program: string): void {
    this.#changeExcluded(removeProgram(this.#snapshot.excluded, program));
  }

  /** Remembers the program a captured text was copied in (null: unknown). */
  noteCapture(text: string, program: string | null): void {
    this.#set({ lastCapture: program === null ? null : { text, program } });
  }

  #changeExcluded(excluded: readonly string[]): void {
    if (excluded === this.#snapshot.excluded) return;
    this.#write(kExcludedProgramsKey, excludedProgramsRecord(excluded));
    this.#set({ excluded });
    this.#tellHost();
  }

  #tellHost(): void {
    const { host, now, timers } = this.#options;
    const { pause, excluded } = this.#snapshot;
    void host.setRules(isPaused(pause, now()), excluded).catch(() => undefined);
    void host.setTooltip(trayTooltip(pause, now())).catch(() => undefined);
    timers.clearTimeout(this.#expiry);
    this.#expiry = undefined;
    if (pause.kind === "until" && isPaused(pause, now())) {
      this.#expiry = timers.setTimeout(() => this.#expire(), pause.until - now());
    }
  }

  #expire(): void {
    const pause = currentPause(this.#snapshot.pause, this.#options.now());
    if (pause === this.#snapshot.pause) {
      // A timer that fired a little early: wait for the rest.
      this.#tellHost();
      return;
    }
    this.#write(kPauseKey, null);
    this.#set({ pause });
    this.#tellHost();
  }

  #read(key: string): string | null {
    try {
      return this.#options.storage?.getItem(key) ?? null;
    } catch {
      return null;
    }
  }

  // A storage that refuses keeps the settings for this run only.
  #write(key: string, value: string | null): void {
    try {
      if (value === null) this.#options.storage?.removeItem(key);
      else this.#options.storage?.setItem(key, value);
    } catch {
      // nothing more to do
    }
  }

  #set(change: Partial<CaptureSnapshot>): void {
    this.#snapshot = { ...this.#snapshot, ...change };
    for (const listener of [...this.#listeners]) listener();
  }
}
