// The requesting side of device pairing: this device lacks the account key
// and asks another device of the account for it.
import { Timer } from "../base";
import {
  type DataKey,
  decodeBase64,
  encodeBase64,
  type Identity,
  newIdentity,
  openPairKey,
  pairCode,
  pairCommit,
  publicKeyText,
  secureRandom,
} from "../crypto";
import type { PairingView } from "../service";
import { errorMessage } from "./chain";
import { type EngineContext, ignoreFailure, kPollMs } from "./context";
import { PairingPoll } from "./pairing_poll";

export const kAlteredMessage = "Pairing request was altered";
export const kOutdatedMessage = "That device has an outdated key. Approve from a device that's up to date.";

interface Request {
  readonly id: string;
  readonly identity: Identity;
  readonly publicText: string;
  readonly nonce: Uint8Array;
  /**
   * The claim this device revealed its nonce against. A relay that could swap
   * it afterwards would learn both nonces first and could grind its own
   * values until both screens show the same code.
   */
  claim: { readonly approverPublic: string; readonly approverNonce: string } | null;
  received: DataKey | null;
}

export class Requester {
  readonly #ctx: EngineContext;
  /** Polls this device's open request until a key comes or it ends. */
  readonly #poll: PairingPoll<Request>;
  readonly #retry: Timer;

  constructor(ctx: EngineContext) {
    this.#ctx = ctx;
    this.#poll = new PairingPoll<Request>(ctx, {
      shownId: () => ctx.snapshot().outgoing?.id,
      onView: (request, view) => this.#onView(request, view),
      onGone: (request) => void ctx.chain.quiet(() => this.#replace(request, false)),
    });
    this.#retry = new Timer(ctx.clock);
  }

  /** Abandons the current request's poll and begins a new request. Call it on the chain. */
  async start(): Promise<void> {
    this.stop();
    const ctx = this.#ctx;
    const identity = newIdentity();
    const nonce = secureRandom(32);
    const publicText = publicKeyText(identity.public);
    let id: string | undefined;
    try {
      id = (await ctx.api.startPairing({ publicKey: publicText, commit: pairCommit(publicText, nonce) }))?.id;
      if (!id) throw new Error("The service didn't start the pairing request");
    } catch (error) {
      // A locked device without a request has no way forward but this one.
      if (!ctx.isDisposed()) this.#retry.arm(kPollMs, () => void ctx.chain.quiet(() => this.#startIfStuck()));
      throw error;
    }
    if (ctx.isDisposed()) return;
    const request: Request = { id, identity, publicText, nonce, claim: null, received: null };
    this.#poll.follow(request);
    ctx.setOutgoing({ id, code: null, confirmed: false, denied: false });
  }

  /** Something of the account changed (the feed answered): look at the request now. */
  nudge(): void {
    this.#poll.nudge();
  }

  /** Stops polling and forgets the request, without telling the service. */
  stop(): void {
    this.#poll.stop();
    this.#retry.stop();
  }

  /** Cancels the open request at the service (failure ignored) and clears it. */
  async abandon(): Promise<void> {
    const open = this.#ctx.snapshot().outgoing;
    this.stop();
    if (!open) return;
    this.#ctx.setOutgoing(null);
    await ignoreFailure(this.#ctx.api.cancelPairing(open.id));
  }

  /** `retryPairing`: cancels the current request and begins a new one. */
  async retry(): Promise<void> {
    if (this.#ctx.snapshot().phase !== "locked") return;
    const open = this.#ctx.snapshot().outgoing;
    if (open) await ignoreFailure(this.#ctx.api.cancelPairing(open.id));
    this.#ctx.setError(null);
    await this.start();
  }

  /** `confirmCode`: the user saw the same code on the other device. */
  confirm(): void {
    const request = this.#poll.current;
    const shown = this.#ctx.snapshot().outgoing;
    if (!request || !shown?.code || shown.id !== request.id) return;
    this.#ctx.setOutgoing({ ...shown, confirmed: true });
    if (request.received) void this.#ctx.chain.quiet(() => this.#finish(request));
  }

  async #startIfStuck(): Promise<void> {
    const { phase, outgoing, legacy } = this.#ctx.snapshot();
    if (phase === "locked" && !legacy && !outgoing && !this.#ctx.isDisposed()) await this.start();
  }

  async #onView(request: Request, view: PairingView | undefined): Promise<void> {
    if (view?.denied) {
      const shown = this.#ctx.snapshot().outgoing;
      if (shown) this.#ctx.setOutgoing({ ...shown, denied: true });
      return;
    }
    try {
      if (view && (await this.#follow(request, view))) return;
    } catch (error) {
      if (this.#poll.isCurrent(request)) this.#ctx.setError(errorMessage(error));
    }
    if (this.#poll.isCurrent(request)) this.#poll.arm(request);
  }

  /** Acts on a view of the request; true when the poll ends here. */
  async #follow(request: Request, view: PairingView): Promise<boolean> {
    const { approverPublic, approverNonce } = view;
    if (!approverPublic || !approverNonce) return false;
    if (view.requesterPublic !== request.publicText) throw new Error(kAlteredMessage);
    if (!request.claim) request.claim = { approverPublic, approverNonce };
    if (request.claim.approverPublic !== approverPublic || request.claim.approverNonce !== approverNonce) {
      this.#ctx.setError(kAlteredMessage);
      void this.#ctx.chain.quiet(() => this.#replace(request, true));
      return true;
    }
    if (!view.requesterNonce) await this.#ctx.api.revealPairing(request.id, encodeBase64(request.nonce));
    if (!this.#poll.isCurrent(request)) return true;
    this.#showCode(pairCode(request.publicText, approverPublic, request.nonce, decodeBase64(approverNonce)));
    if (view.sealed && !request.received) {
      request.received = openPairKey(
        request.identity,
        decodeBase64(approverPublic),
        this.#ctx.userId,
        request.id,
        view.sealed,
      );
    }
    if (request.received && this.#ctx.snapshot().outgoing?.confirmed) {
      void this.#ctx.chain.quiet(() => this.#finish(request));
      return true;
    }
    return false;
  }

  // Within one request the code's inputs cannot change: the own key and nonce
  // are fixed and the claim is pinned. A changed claim ends the request, and
  // with it the confirmation and any key received.
  #showCode(code: string): void {
    const shown = this.#ctx.snapshot().outgoing;
    if (shown && shown.code !== code) this.#ctx.setOutgoing({ ...shown, code });
  }

  async #replace(request: Request, cancel: boolean): Promise<void> {
    if (!this.#poll.isCurrent(request)) return;
    if (cancel) await ignoreFailure(this.#ctx.api.cancelPairing(request.id));
    await this.start();
  }

  async #finish(request: Request): Promise<void> {
    const key = request.received;
    if (!this.#poll.isCurrent(request) || !key) return;
    if (key.keyId !== this.#ctx.serverKeyId()) {
      this.#ctx.setError(kOutdatedMessage);
      await this.start();
      return;
    }
    await ignoreFailure(this.#ctx.api.cancelPairing(request.id));
    await this.#ctx.adopt(key);
  }
}
