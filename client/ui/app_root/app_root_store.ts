// The main window's top-level switch between the welcome and main screens,
// with the fade and the window resize between them. I/O is passed in.
import { type Clock, sleep, Store } from "../../base";
import type { SessionConfig } from "../../service";
import { kFadeWaitMs, type Screen, type WindowSizeName } from "../../session";

export interface AppRootState {
  readonly session: SessionConfig | undefined;
  /** False until the stored session has been read. */
  readonly sessionLoaded: boolean;
  readonly screen: Screen;
  readonly fading: boolean;
  /** Shown on the welcome screen (the service's word on a suspended account). */
  readonly message: string | undefined;
}

export interface AppRootDeps {
  resize(size: WindowSizeName): Promise<void>;
  /** Times the fade between the screens. */
  readonly clock: Clock;
  loadSession(): Promise<SessionConfig | undefined>;
  saveSession(session: SessionConfig): Promise<void>;
  clearSession(): Promise<void>;
  /** Ends the session on the service; not awaited, failures ignored. */
  logout(session: SessionConfig): void;
}

export class AppRootStore extends Store<AppRootState> {
  readonly #deps: AppRootDeps;

  constructor(deps: AppRootDeps) {
    super({ session: undefined, sessionLoaded: false, screen: "welcome", fading: false, message: undefined });
    this.#deps = deps;
  }

  /** Sizes the window for the welcome screen and reads the stored session. */
  async start(): Promise<void> {
    await this.#deps.resize("welcome").catch(() => undefined);
    const session = await this.#deps.loadSession();
    this.#set({ session, sessionLoaded: true });
  }

  async completeSignIn(session: SessionConfig): Promise<void> {
    this.#set({ message: undefined });
    await this.#deps.saveSession(session);
    this.#set({ session });
    await this.#changeScreen("main");
  }

  /** From the main screen after the fade; from the welcome screen at once. */
  async signOut(): Promise<void> {
    const end = async () => {
      const { session } = this.getSnapshot();
      if (session) this.#deps.logout(session);
      this.#set({ session: undefined });
      await this.#deps.clearSession();
    };
    if (this.getSnapshot().screen === "main") await this.#changeScreen("welcome", end);
    else await end();
  }

  /** The service suspended the account: back to the welcome screen with its message, no logout. */
  async suspended(message: string): Promise<void> {
    await this.#changeScreen("welcome", async () => {
      this.#set({ session: undefined, message });
      await this.#deps.clearSession();
    });
  }

  async #changeScreen(screen: Screen, atSwitch?: () => Promise<void>): Promise<void> {
    this.#set({ fading: true });
    await sleep(this.#deps.clock, kFadeWaitMs);
    await this.#deps.resize(screen).catch(() => undefined);
    await atSwitch?.();
    this.#set({ screen, fading: false });
  }

  #set(change: Partial<AppRootState>): void {
    this.set({ ...this.getSnapshot(), ...change });
  }
}
