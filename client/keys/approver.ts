// The approving side of device pairing: this device holds the account key and
// hands it to another device of the account after both users compared codes.
import {
  checkPairCommit,
  decodeBase64,
  type DhKeyPair,
  encodeBase64,
  newDhKeyPair,
  pairCode,
  sealPairKey,
  secureRandom,
} from "../crypto";
import type { PairingSummary, PairingView } from "../service";
import { type EngineContext, ignoreFailure } from "./context";
import { PairingPoll } from "./pairing_poll";

export const kBlockedMessage = "That sign-in request failed a security check and was blocked.";

interface Claim {
  readonly id: string;
  readonly sender: DhKeyPair;
  readonly nonce: Uint8Array;
  /**
   * The request as read before this device sent its nonce. Anything that
   * changes later was chosen by someone who had already seen that nonce.
   */
  readonly requesterPublic: string;
  readonly commit: string;
  /** The view that passed the commitment check. */
  view: PairingView | null;
}

export class Approver {
  readonly #ctx: EngineContext;
  /** Polls the claim this device made, while its code is awaited. */
  readonly #poll: PairingPoll<Claim>;
  readonly #dismissed = new Set<string>();

  constructor(ctx: EngineContext) {
    this.#ctx = ctx;
    this.#poll = new PairingPoll<Claim>(ctx, {
      shownId: () => ctx.snapshot().incoming?.id,
      onView: (claim, view) => this.#onView(claim, view),
      onGone: () => this.clear(),
    });
  }

  /** `onPairings`: chooses which listed request to offer. */
  offer(list: readonly PairingSummary[]): void {
    const ctx = this.#ctx;
    if (ctx.isDisposed() || ctx.snapshot().phase !== "ready") return;
    const offered = ctx.snapshot().incoming;
    if (offered && offered.stage !== "prompt") {
      if (offered.stage !== "sending" && !list.some((entry) => entry.id === offered.id)) this.clear();
      return;
    }
    const pick = list.find((entry) => !entry.claimedElsewhere && !this.#dismissed.has(entry.id));
    if (pick && pick.id !== offered?.id) {
      ctx.setIncoming({ id: pick.id, label: pick.label, deviceType: pick.deviceType, stage: "prompt", code: null });
    } else if (!pick && offered) {
      this.clear();
    }
  }

  /** `claimIncoming`: the user said the request is theirs. Call it on the chain. */
  async claim(): Promise<void> {
    const ctx = this.#ctx;
    const offered = ctx.snapshot().incoming;
    if (!offered || offered.stage !== "prompt") return;
    const before = await ctx.api.getPairing(offered.id);
    if (!before) throw new Error("That sign-in request is gone");
    const sender = newDhKeyPair();
    const nonce = secureRandom(32);
    await ctx.api.claimPairing(offered.id, {
      approverPublic: encodeBase64(sender.public),
      approverNonce: encodeBase64(nonce),
    });
    const still = ctx.snapshot().incoming;
    if (ctx.isDisposed() || still?.id !== offered.id) return;
    const claim: Claim = {
      id: offered.id,
      sender,
      nonce,
      requesterPublic: before.requesterPublic,
      commit: before.commit,
      view: null,
    };
    this.#poll.follow(claim);
    ctx.setIncoming({ ...still, stage: "waiting" });
  }

  /** `approveIncoming`: the user saw the same code; seal the key to the requester. Call it on the chain. */
  async approve(): Promise<void> {
    const ctx = this.#ctx;
    const claim = this.#poll.current;
    const offered = ctx.snapshot().incoming;
    const account = ctx.account();
    if (!claim?.view || !account || offered?.id !== claim.id || offered.stage !== "code") return;
    ctx.setIncoming({ ...offered, stage: "sending" });
    try {
      const sealed = sealPairKey(account, claim.requesterPublic, claim.sender, ctx.userId, claim.id);
      await ctx.api.approvePairing(claim.id, sealed);
    } catch (error) {
      // The claim still holds and the other device still waits: the dialog
      // stays at the code, with the failure, so the user can try again or deny.
      if (this.#poll.isCurrent(claim)) ctx.setIncoming({ ...offered, stage: "code" });
      throw error;
    }
    if (this.#poll.current === claim) this.clear();
  }

  /** `denyIncoming`: refuses the request at the service. */
  deny(): void {
    const offered = this.#ctx.snapshot().incoming;
    if (!offered) return;
    this.#dismissed.add(offered.id);
    this.clear();
    void ignoreFailure(this.#ctx.api.cancelPairing(offered.id));
  }

  /** `dismissIncoming`: closes the offer here; the account's other devices may still answer it. */
  dismiss(): void {
    const offered = this.#ctx.snapshot().incoming;
    if (!offered) return;
    this.#dismissed.add(offered.id);
    this.clear();
  }

  clear(): void {
    this.#poll.stop();
    this.#ctx.setIncoming(null);
  }

  stop(): void {
    this.#poll.stop();
  }

  /** Something of the account changed (the feed answered): look at the claim now. */
  nudge(): void {
    this.#poll.nudge();
  }

  #onView(claim: Claim, view: PairingView | undefined): void {
    if (!view || view.denied || view.role !== "approver") return this.clear();
    if (view.requesterPublic !== claim.requesterPublic || view.commit !== claim.commit) return this.#block(claim);
    if (!view.requesterNonce) return this.#poll.arm(claim);
    const requesterNonce = decodeNonce(view.requesterNonce);
    if (!requesterNonce || !checkPairCommit(claim.commit, claim.requesterPublic, requesterNonce)) {
      return this.#block(claim);
    }
    claim.view = view;
    const code = pairCode(claim.requesterPublic, encodeBase64(claim.sender.public), requesterNonce, claim.nonce);
    const offered = this.#ctx.snapshot().incoming;
    if (offered) this.#ctx.setIncoming({ ...offered, stage: "code", code });
  }

  #block(claim: Claim): void {
    void ignoreFailure(this.#ctx.api.cancelPairing(claim.id));
    this.#ctx.setError(kBlockedMessage);
    this.clear();
  }
}

function decodeNonce(text: string): Uint8Array | null {
  try {
    const nonce = decodeBase64(text);
    return nonce.length === 32 ? nonce : null;
  } catch {
    return null;
  }
}
