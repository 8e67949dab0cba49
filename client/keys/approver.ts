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
import { Timer } from "./clock";
import { type EngineContext, ignoreFailure, isNotFound, kPollMs } from "./context";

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
  readonly #poll: Timer;
  readonly #dismissed = new Set<string>();
  #claim: Claim | null = null;

  constructor(ctx: EngineContext) {
    this.#ctx = ctx;
    this.#poll = new Timer(ctx.clock);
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
      ctx.set({
        incoming: { id: pick.id, label: pick.label, deviceType: pick.deviceType, stage: "prompt", code: null },
      });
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
    this.#claim = claim;
    ctx.set({ incoming: { ...still, stage: "waiting" } });
    this.#arm(claim);
  }

  /** `approveIncoming`: the user saw the same code; seal the key to the requester. Call it on the chain. */
  async approve(): Promise<void> {
    const ctx = this.#ctx;
    const claim = this.#claim;
    const offered = ctx.snapshot().incoming;
    const account = ctx.account();
    if (!claim?.view || !account || offered?.id !== claim.id || offered.stage !== "code") return;
    ctx.set({ incoming: { ...offered, stage: "sending" } });
    try {
      const sealed = sealPairKey(account, claim.requesterPublic, claim.sender, ctx.userId, claim.id);
      await ctx.api.approvePairing(claim.id, sealed);
    } catch (error) {
      // The claim still holds and the other device still waits: the dialog
      // stays at the code, with the failure, so the user can try again or deny.
      if (this.#isCurrent(claim)) ctx.set({ incoming: { ...offered, stage: "code" } });
      throw error;
    }
    if (this.#claim === claim) this.clear();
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
    this.#claim = null;
    this.#ctx.set({ incoming: null });
  }

  stop(): void {
    this.#poll.stop();
  }

  /** Something of the account changed (the feed answered): look at the claim now. */
  nudge(): void {
    this.#poll.hurry();
  }

  #isCurrent(claim: Claim): boolean {
    return !this.#ctx.isDisposed() && this.#claim === claim && this.#ctx.snapshot().incoming?.id === claim.id;
  }

  #arm(claim: Claim): void {
    this.#poll.arm(kPollMs, () => void this.#step(claim));
  }

  async #step(claim: Claim): Promise<void> {
    if (!this.#isCurrent(claim)) return;
    let view: PairingView | undefined;
    try {
      view = await this.#ctx.api.getPairing(claim.id);
    } catch (error) {
      if (!this.#isCurrent(claim)) return;
      if (isNotFound(error)) this.clear();
      else this.#arm(claim);
      return;
    }
    if (!this.#isCurrent(claim)) return;
    if (!view || view.denied || view.role !== "approver") return this.clear();
    if (view.requesterPublic !== claim.requesterPublic || view.commit !== claim.commit) return this.#block(claim);
    if (!view.requesterNonce) return this.#arm(claim);
    const requesterNonce = decodeNonce(view.requesterNonce);
    if (!requesterNonce || !checkPairCommit(claim.commit, claim.requesterPublic, requesterNonce)) {
      return this.#block(claim);
    }
    claim.view = view;
    const code = pairCode(claim.requesterPublic, encodeBase64(claim.sender.public), requesterNonce, claim.nonce);
    const offered = this.#ctx.snapshot().incoming;
    if (offered) this.#ctx.set({ incoming: { ...offered, stage: "code", code } });
  }

  #block(claim: Claim): void {
    void ignoreFailure(this.#ctx.api.cancelPairing(claim.id));
    this.#ctx.set({ error: kBlockedMessage });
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
