// Everything that lives while one session is signed in: the ServiceClient,
// the key engine (made through a factory once the user id is known), the
// ClipStore, AccountRefresh, the upload queue and the capture subscription.
import { type Clock, Store } from "../../base";
import { createUploadQueue, sendFile, type UploadQueue } from "../../files";
import { copiedPicture } from "../../host";
import { kInitialKeySnapshot } from "../../keys";
import { errorToast } from "../../keys/dialogs/dialog_logic";
import { ServiceClient, type FetchFn, type SessionConfig } from "../../service";
import { AccountRefresh } from "../../session";
import { ClipStore, outboxOwner, startCapture, type Captured, type PictureCapture, type TextStorage } from "../../sync";
import type { KeyEngineFactory, KeyEnginePort, KeySnapshot } from "./key_engine_port";

export interface SignedInOptions {
  readonly session: SessionConfig;
  readonly makeKeyEngine: KeyEngineFactory;
  readonly storage: TextStorage | undefined;
  readonly clock: Clock;
  readonly isVisible: () => Promise<boolean>;
  readonly onFocus: (run: () => void) => () => void;
  readonly toast: (text: string) => void;
  /** The service suspended the account (`banned`). */
  readonly onBanned: (message: string) => void;
  /** The HTTP client of the service calls; the platform's by default. */
  readonly fetch?: FetchFn;
  /** Listens for copied texts and pictures; defaults to the host's events. */
  readonly capture?: (
    clips: ClipStore,
    toast: (text: string) => void,
    pictures: PictureCapture,
    captured?: Captured,
  ) => () => void;
  /** Told of each captured text and the program it was copied in. */
  readonly onCaptured?: Captured;
}

export const kNoKeyYetMessage = "This computer has no key yet.";
export const kNoAccountYetMessage = "The account hasn't loaded yet. Try again in a moment.";

/**
 * The current key engine's snapshot and operations, for the screens that live
 * longer than one engine; the initial snapshot, and no effect, while there is
 * no engine.
 */
export class KeysBinding extends Store<KeySnapshot> {
  #engine: KeyEnginePort | undefined;
  #unsubscribe: (() => void) | undefined;

  constructor() {
    super(kInitialKeySnapshot);
  }

  confirmCode(): void {
    this.#engine?.confirmCode();
  }

  async retryPairing(): Promise<void> {
    await this.#engine?.retryPairing();
  }

  async claimIncoming(): Promise<void> {
    await this.#current().claimIncoming();
  }

  async approveIncoming(): Promise<void> {
    await this.#current().approveIncoming();
  }

  async denyIncoming(): Promise<void> {
    await this.#engine?.denyIncoming();
  }

  dismissIncoming(): void {
    this.#engine?.dismissIncoming();
  }

  async recoveryWords(): Promise<string> {
    const words = await this.#engine?.recoveryWords();
    if (!words) throw new Error(kNoKeyYetMessage);
    return words;
  }

  async recover(words: string): Promise<void> {
    await this.#current().recover(words);
  }

  async unlockWithPassphrase(passphrase: string): Promise<void> {
    await this.#current().unlockWithPassphrase(passphrase);
  }

  async reset(): Promise<void> {
    await this.#current().reset();
  }

  /** The engine, for its operations; none until AccountInfo has arrived. */
  get engine(): KeyEnginePort | undefined {
    return this.#engine;
  }

  setEngine(engine: KeyEnginePort | undefined): void {
    this.#unsubscribe?.();
    this.#engine?.dispose();
    this.#engine = engine;
    this.#unsubscribe = engine?.subscribe(() => this.#follow());
    this.#follow();
  }

  #current(): KeyEnginePort {
    if (!this.#engine) throw new Error(kNoAccountYetMessage);
    return this.#engine;
  }

  #follow(): void {
    this.set(this.#engine?.getSnapshot() ?? kInitialKeySnapshot);
  }
}

export class SignedIn {
  readonly session: SessionConfig;
  readonly client: ServiceClient;
  readonly keys = new KeysBinding();
  readonly clips: ClipStore;
  readonly account: AccountRefresh;
  /** Files dropped, pasted, picked or copied as pictures, sent one after another. */
  readonly uploads: UploadQueue;
  readonly #stops: (() => void)[] = [];
  #userId: string | undefined;
  #teamIds: string | undefined;

  constructor(options: SignedInOptions) {
    this.session = options.session;
    this.client = new ServiceClient(options.session, options.fetch);
    this.account = new AccountRefresh({
      client: this.client,
      onBanned: options.onBanned,
      clock: options.clock,
      onFocus: options.onFocus,
    });
    this.clips = new ClipStore({
      client: this.client,
      storage: options.storage,
      clock: options.clock,
      isVisible: options.isVisible,
      onFocus: options.onFocus,
      onPairings: async (list) => {
        await this.keys.engine?.onPairings(list);
      },
      pairingUnderWay: () => {
        const keys = this.keys.engine?.getSnapshot();
        return Boolean(keys?.outgoing ?? keys?.incoming);
      },
      onKeyChanged: () => {
        this.keys.engine?.syncTeams();
        void this.account.refresh();
      },
    });
    this.clips.setKeys({ ring: kInitialKeySnapshot.ring, loading: true });
    this.uploads = createUploadQueue({
      sendFile: (file, sendTarget, onProgress) =>
        sendFile(file, sendTarget, onProgress, {
          client: this.client,
          keys: () => this.keys.getSnapshot().ring,
          store: this.clips,
        }),
      toast: options.toast,
      refreshAccount: () => void this.account.refresh(),
    });
    // A copied picture goes where a copied text goes.
    const pictures: PictureCapture = {
      fetch: copiedPicture,
      send: (file) => this.uploads.add([file], "all"),
      toast: options.toast,
      now: () => new Date(options.clock.now()),
    };
    let keysBefore = this.keys.getSnapshot();
    this.#stops.push(
      this.keys.subscribe(() => {
        const keys = this.keys.getSnapshot();
        this.clips.setKeys({ ring: keys.ring, loading: keys.phase === "loading" });
        const failure = errorToast(keysBefore, keys);
        keysBefore = keys;
        if (failure !== null) options.toast(failure);
      }),
      this.account.subscribe(() => this.#onAccount(options)),
      (options.capture ?? startCapture)(this.clips, options.toast, pictures, options.onCaptured),
    );
    this.account.start();
    this.clips.start();
  }

  /** Ends everything of this session; requests in flight finish unobserved. */
  dispose(): void {
    for (const stop of this.#stops.splice(0)) stop();
    this.account.dispose();
    this.clips.dispose();
    this.keys.setEngine(undefined);
  }

  #onAccount(options: SignedInOptions): void {
    const me = this.account.getSnapshot();
    if (!me) return;
    if (me.user.id !== this.#userId) {
      this.#userId = me.user.id;
      this.#teamIds = undefined;
      this.clips.setOwner(outboxOwner(this.session.apiUrl, me.user.id));
      this.keys.setEngine(
        options.makeKeyEngine({
          client: this.client,
          userId: me.user.id,
          refreshMe: async () => {
            const fresh = await this.client.me();
            if (!fresh) throw new Error("The service answered without the account");
            return fresh.e2ee;
          },
        }),
      );
    }
    const engine = this.keys.engine;
    // At every refresh, not only on a change: an unchanged state lets the
    // engine retry a registration or pairing start that failed.
    engine?.update(me.e2ee);
    const teamIds = me.teams.map((team) => team.id).join(",");
    if (teamIds !== this.#teamIds) {
      this.#teamIds = teamIds;
      engine?.syncTeams();
    }
  }
}
