// Fakes shared by the key engine's unit tests; nothing in the product imports them.
import { ApiError, type PairingSummary, type PairingView, type ServerKeyState, type TeamKeyState } from "../service";
import type { E2eeApi, KeyStore } from "./types";

export { FakeClock, settle } from "../base/testing";

export class MemoryStore implements KeyStore {
  text: string | undefined;
  loadFailure: string | null = null;
  saveFailure: string | null = null;
  readonly saved: string[] = [];

  constructor(text?: string) {
    this.text = text;
  }

  async load(): Promise<string | undefined> {
    if (this.loadFailure) throw this.loadFailure;
    return this.text;
  }

  async save(text: string): Promise<void> {
    if (this.saveFailure) throw this.saveFailure;
    this.text = text;
    this.saved.push(text);
  }
}

interface Pairing {
  requester: string;
  view: { -readonly [K in keyof PairingView]: PairingView[K] };
  approver: string | null;
}

export interface Call {
  readonly device: string;
  readonly name: string;
  readonly args: readonly unknown[];
}

const gone = () => new ApiError("That pairing request is gone", 404, "not_found");

/**
 * The service's encryption operations in memory, for one account: enough of
 * its rules that two engines can pair through it. `hold` makes a call wait
 * until the test lets it go.
 */
export class MemoryService {
  keyId: string | null = null;
  publicKey: string | null = null;
  teams: TeamKeyState[] = [];
  readonly calls: Call[] = [];
  readonly pairings = new Map<string, Pairing>();
  /** A failure to throw at the next call of that name. */
  readonly failNext = new Map<string, ApiError>();
  readonly #held = new Map<string, Promise<void>>();
  #ids = 0;

  state(): ServerKeyState {
    return { keyId: this.keyId, publicKey: this.publicKey, legacy: null };
  }

  /** Makes the next calls of `name` wait; resolve the answer to let them go. */
  hold(name: string): () => void {
    let release = () => {};
    this.#held.set(name, new Promise<void>((done) => (release = done)));
    return () => {
      this.#held.delete(name);
      release();
    };
  }

  /** What the change feed lists for `device`: open requests of the account's other devices. */
  summaries(device: string): PairingSummary[] {
    return [...this.pairings.entries()]
      .filter(([, p]) => p.requester !== device && !p.view.denied && !p.view.sealed)
      .map(([id, p]) => ({
        id,
        label: p.requester,
        deviceType: "desktop",
        claimedElsewhere: !!p.approver && p.approver !== device,
      }));
  }

  count(name: string, device?: string): number {
    return this.calls.filter((c) => c.name === name && (device === undefined || c.device === device)).length;
  }

  api(device: string): E2eeApi {
    const call = async <T>(name: string, args: unknown[], body: () => T): Promise<T> => {
      this.calls.push({ device, name, args });
      await this.#held.get(name);
      const failure = this.failNext.get(name);
      if (failure) {
        this.failNext.delete(name);
        throw failure;
      }
      return body();
    };
    const pairing = (id: string) => {
      const found = this.pairings.get(id);
      if (!found) throw gone();
      return found;
    };
    return {
      registerKey: (body) =>
        call("registerKey", [body], () => {
          if (this.keyId && this.keyId !== body.keyId && !body.replace)
            throw new ApiError("The account already has a key", 409, "conflict");
          this.keyId = body.keyId;
          this.publicKey = body.publicKey;
        }),
      startPairing: (body) =>
        call("startPairing", [body], () => {
          const id = `pairing-${++this.#ids}`;
          this.pairings.set(id, {
            requester: device,
            approver: null,
            view: {
              role: null,
              denied: false,
              requesterPublic: body.publicKey,
              commit: body.commit,
              requesterNonce: null,
              approverPublic: null,
              approverNonce: null,
              sealed: null,
            },
          });
          return { id };
        }),
      getPairing: (id) =>
        call("getPairing", [id], () => {
          const p = pairing(id);
          const role = p.requester === device ? "requester" : p.approver === device ? "approver" : null;
          return { ...p.view, role };
        }),
      claimPairing: (id, body) =>
        call("claimPairing", [id, body], () => {
          const p = pairing(id);
          if (p.approver && p.approver !== device) throw new ApiError("Another device is already answering", 409, "x");
          p.approver = device;
          p.view.approverPublic = body.approverPublic;
          p.view.approverNonce = body.approverNonce;
        }),
      revealPairing: (id, nonce) =>
        call("revealPairing", [id, nonce], () => {
          pairing(id).view.requesterNonce = nonce;
        }),
      approvePairing: (id, sealed) =>
        call("approvePairing", [id, sealed], () => {
          pairing(id).view.sealed = sealed;
        }),
      cancelPairing: (id) =>
        call("cancelPairing", [id], () => {
          const p = pairing(id);
          if (p.requester === device) this.pairings.delete(id);
          else p.view.denied = true;
        }),
      teamKeys: () => call("teamKeys", [], () => ({ teams: this.teams })),
      createTeamKey: (teamId, body) => call("createTeamKey", [teamId, body], () => undefined),
      addTeamShares: (teamId, body) => call("addTeamShares", [teamId, body], () => undefined),
      plaintextClips: () => call("plaintextClips", [], () => ({ clips: [] })),
      migrateClips: (body) => call("migrateClips", [body], () => undefined),
    };
  }
}
