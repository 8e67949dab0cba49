// This computer's capture settings as a store: the pause and the excluded
// programs, kept in local storage, told to the host (the watcher's gate and
// the tray's tooltip) at start and at every change; the tray's capture items
// come back as pause requests. It also keeps which program the newest
// capture came from, for "exclude the program of the last clip".
import { type Clock, Store } from "../base";
import {
  addProgram,
  excludedProgramsRecord,
  kExcludedProgramsKey,
  readExcludedPrograms,
  removeProgram,
} from "./excluded_programs";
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
  readonly clock: Clock;
}

export class CaptureSettings extends Store<CaptureSnapshot> {
  readonly #options: CaptureSettingsOptions;
  #expiry: unknown;
  #stopTray: (() => void) | undefined;

  constructor(options: CaptureSettingsOptions) {
    super({
      pause: readPauseRecord(read(options.storage, kPauseKey), options.clock.now()),
      excluded: readExcludedPrograms(read(options.storage, kExcludedProgramsKey)),
      lastCapture: null,
    });
    this.#options = options;
  }

  /** Tells the host the settings and starts taking the tray's requests. */
  start(): void {
    this.#stopTray ??= this.#options.host.onTrayItem((request) => this.pause(request));
    this.#tellHost();
  }

  dispose(): void {
    this.#stopTray?.();
    this.#stopTray = undefined;
    this.#options.clock.clearTimeout(this.#expiry);
  }

  pause(request: PauseRequest): void {
    const pause = requestPause(request, this.#options.clock.now());
    this.#write(kPauseKey, pauseRecord(pause));
    this.#set({ pause });
    this.#tellHost();
  }

  exclude(program: string): void {
    this.#changeExcluded(addProgram(this.getSnapshot().excluded, program));
  }

  include(program: string): void {
    this.#changeExcluded(removeProgram(this.getSnapshot().excluded, program));
  }

  /** Remembers the program a captured text was copied in (null: unknown). */
  noteCapture(text: string, program: string | null): void {
    this.#set({ lastCapture: program === null ? null : { text, program } });
  }

  #changeExcluded(excluded: readonly string[]): void {
    if (excluded === this.getSnapshot().excluded) return;
    this.#write(kExcludedProgramsKey, excludedProgramsRecord(excluded));
    this.#set({ excluded });
    this.#tellHost();
  }

  #tellHost(): void {
    const { host, clock } = this.#options;
    const { pause, excluded } = this.getSnapshot();
    void host.setRules(isPaused(pause, clock.now()), excluded).catch(() => undefined);
    void host.setTooltip(trayTooltip(pause, clock.now())).catch(() => undefined);
    clock.clearTimeout(this.#expiry);
    this.#expiry = undefined;
    if (pause.kind === "until" && isPaused(pause, clock.now())) {
      this.#expiry = clock.setTimeout(() => this.#expire(), pause.until - clock.now());
    }
  }

  #expire(): void {
    const current = this.getSnapshot().pause;
    const pause = currentPause(current, this.#options.clock.now());
    if (pause === current) {
      // A timer that fired a little early: wait for the rest.
      this.#tellHost();
      return;
    }
    this.#write(kPauseKey, null);
    this.#set({ pause });
    this.#tellHost();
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
    this.set({ ...this.getSnapshot(), ...change });
  }
}

function read(storage: TextStorage | undefined, key: string): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}
