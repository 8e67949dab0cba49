import { kPageAnswerMax, segment, type Requester } from "./api_request";
import type { PairingStarted, PairingView, PlaintextClips, TeamKeysAnswer } from "./records";
import type {
  AddTeamSharesBody,
  ClaimPairingBody,
  CreateTeamKeyBody,
  MigrateClipsBody,
  RegisterKeyBody,
  StartPairingBody,
} from "./request_bodies";

/**
 * The encryption operations of a ServiceClient (its member `e2ee`). Failures
 * are ApiError values; status 409 of `registerKey` and `createTeamKey` and
 * 404 of `getPairing` carry meaning for their callers.
 */
export class E2eeClient {
  readonly #send: Requester;

  constructor(send: Requester) {
    this.#send = send;
  }

  async registerKey(body: RegisterKeyBody): Promise<void> {
    await this.#send("/api/e2ee/key", "PUT", body);
  }

  startPairing(body: StartPairingBody): Promise<PairingStarted | undefined> {
    return this.#send("/api/e2ee/pairings", "POST", body);
  }

  getPairing(id: string): Promise<PairingView | undefined> {
    return this.#send(pairingPath(id), "GET");
  }

  async claimPairing(id: string, body: ClaimPairingBody): Promise<void> {
    await this.#send(`${pairingPath(id)}/claim`, "POST", body);
  }

  async revealPairing(id: string, nonce: string): Promise<void> {
    await this.#send(`${pairingPath(id)}/reveal`, "POST", { nonce });
  }

  async approvePairing(id: string, sealed: string): Promise<void> {
    await this.#send(`${pairingPath(id)}/approve`, "POST", { sealed });
  }

  async cancelPairing(id: string): Promise<void> {
    await this.#send(pairingPath(id), "DELETE");
  }

  teamKeys(): Promise<TeamKeysAnswer | undefined> {
    return this.#send("/api/e2ee/teams", "GET");
  }

  async createTeamKey(teamId: string, body: CreateTeamKeyBody): Promise<void> {
    await this.#send(`/api/e2ee/teams/${segment(teamId)}/keys`, "POST", body);
  }

  async addTeamShares(teamId: string, body: AddTeamSharesBody): Promise<void> {
    await this.#send(`/api/e2ee/teams/${segment(teamId)}/shares`, "POST", body);
  }

  plaintextClips(): Promise<PlaintextClips | undefined> {
    return this.#send("/api/e2ee/plaintext", "GET", undefined, kPageAnswerMax);
  }

  async migrateClips(body: MigrateClipsBody): Promise<void> {
    await this.#send("/api/e2ee/migrate", "POST", body);
  }
}

function pairingPath(id: string): string {
  return `/api/e2ee/pairings/${segment(id)}`;
}
