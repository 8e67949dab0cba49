// A relay between the engines and the service that does what a dishonest
// service could: it passes everything on, watches both nonces go by, grinds a
// key and nonce of its own whose code matches the requester's, and then shows
// the approving device that key instead of the requester's.
import { createHash } from "node:crypto";
import {
  decodeBase64,
  encodeBase64,
  encodeUtf8,
  type Identity,
  LABELS,
  newIdentity,
  pairCode,
  pairCommit,
  publicKeyText,
} from "../../crypto";
import type { PairingView } from "../../service";
import { type Answer, type Exchange, RelayServer } from "./relay_server";

export interface Forgery {
  readonly identity: Identity;
  readonly publicText: string;
  readonly nonce: Uint8Array;
  /** The code both screens would show. */
  readonly code: string;
  readonly tries: number;
}

/** A nonce for `publicText` giving the same code as the honest exchange, by brute force. */
export function grindCode(
  publicText: string,
  approverPublic: string,
  approverNonce: Uint8Array,
  target: string,
): { nonce: Uint8Array; tries: number } {
  // About a million tries share everything before the nonce.
  const prefix = createHash("sha256").update(encodeUtf8(`${LABELS.pairCode}${publicText}|${approverPublic}`));
  const want = Number(target.replace(" ", ""));
  const nonce = new Uint8Array(32);
  const view = new DataView(nonce.buffer);
  for (let tries = 1; tries < 100_000_000; tries++) {
    view.setUint32(0, tries);
    if (prefix.copy().update(nonce).update(approverNonce).digest().readUInt32BE(0) % 1_000_000 === want) {
      return { nonce, tries };
    }
  }
  throw new Error("no matching nonce found");
}

export class DishonestRelay {
  #relay: RelayServer | undefined;
  #claim: { approverPublic: string; approverNonce: string } | null = null;
  #requester: { publicText: string; nonce: string } | null = null;
  forgery: Forgery | null = null;
  /** Paths of the approvals that went through. */
  readonly approvals: string[] = [];

  static async start(upstream: string): Promise<DishonestRelay> {
    const relay = new DishonestRelay();
    relay.#relay = await RelayServer.start(upstream, (exchange, forward) => relay.#handle(exchange, forward));
    return relay;
  }

  get url(): string {
    return this.#relay!.url;
  }

  stop(): Promise<void> {
    return this.#relay!.stop();
  }

  async #handle({ method, path, body }: Exchange, forward: () => Promise<Answer>): Promise<Answer> {
    const sent = (body ?? {}) as Record<string, string>;
    if (path.endsWith("/claim"))
      this.#claim = { approverPublic: sent["approverPublic"]!, approverNonce: sent["approverNonce"]! };
    if (path.endsWith("/approve")) this.approvals.push(path);
    const answer = await forward();
    if (method !== "GET" || !/\/api\/e2ee\/pairings\/[^/]+$/.test(path) || answer.status !== 200) return answer;
    const view = JSON.parse(answer.body) as PairingView;
    if (view.role === "requester" && view.requesterNonce) {
      this.#requester = { publicText: view.requesterPublic, nonce: view.requesterNonce };
    }
    if (view.role !== "approver") return answer;
    // The approver waits until the forgery is ready, then sees it.
    const forgery = this.#forge();
    const shown: PairingView = forgery
      ? {
          ...view,
          requesterPublic: forgery.publicText,
          commit: pairCommit(forgery.publicText, forgery.nonce),
          requesterNonce: encodeBase64(forgery.nonce),
        }
      : { ...view, requesterNonce: null };
    return { status: 200, body: JSON.stringify(shown) };
  }

  #forge(): Forgery | null {
    if (this.forgery || !this.#claim || !this.#requester) return this.forgery;
    const approverNonce = decodeBase64(this.#claim.approverNonce);
    const code = pairCode(
      this.#requester.publicText,
      this.#claim.approverPublic,
      decodeBase64(this.#requester.nonce),
      approverNonce,
    );
    const identity = newIdentity();
    const publicText = publicKeyText(identity.public);
    const { nonce, tries } = grindCode(publicText, this.#claim.approverPublic, approverNonce, code);
    this.forgery = { identity, publicText, nonce, code, tries };
    return this.forgery;
  }
}
