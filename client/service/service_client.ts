import {
  apiRequest,
  defaultFetch,
  kPageAnswerMax,
  makeRequester,
  segment,
  type FetchFn,
  type Requester,
} from "./api_request";
import { E2eeClient } from "./e2ee_client";
import type { FileDisposition } from "./enums";
import { kLimits } from "./limits";
import type {
  AccountInfo,
  ChangePage,
  ClipAnswer,
  ClipPage,
  FileLink,
  PartUrls,
  UploadGrant,
  WebLink,
} from "./records";
import type { CompleteUploadBody, CreateClipBody, UploadPartsBody, UploadRequestBody } from "./request_bodies";

/** The signed-in session: which service, which bearer token, which account. */
export interface SessionConfig {
  /** Base URL of the service, trimmed; trailing "/" are allowed. */
  readonly apiUrl: string;
  readonly token: string;
  /** As last reported by the service. */
  readonly email?: string;
}

/** The service's answer to a change-feed request that may be held back for news. */
export interface WaitedChanges {
  readonly page: ChangePage | undefined;
  /** The service said it holds such requests; one that does not answers at once. */
  readonly waits: boolean;
}

/** The answer field by which a service says it holds change-feed requests for news. */
export const kChangesWaitHeader = "X-Changes-Wait";

/**
 * The typed client of the service for one signed-in session. Stateless: it
 * keeps its base URL and token and nothing else, so calls may overlap. No
 * retries, cache or time-out; every failure is an ApiError. Operations that
 * return a record resolve with undefined when the service answers 204.
 */
export class ServiceClient {
  readonly e2ee: E2eeClient;
  readonly #send: Requester;
  readonly #session: Pick<SessionConfig, "apiUrl" | "token">;
  readonly #fetch: FetchFn;

  constructor(session: Pick<SessionConfig, "apiUrl" | "token">, fetchFn: FetchFn = defaultFetch) {
    this.#session = session;
    this.#fetch = fetchFn;
    this.#send = makeRequester(session.apiUrl, session.token, fetchFn);
    this.e2ee = new E2eeClient(this.#send);
  }

  me(): Promise<AccountInfo | undefined> {
    return this.#send("/api/auth/me", "GET");
  }

  /** `next` is a path of the service's web site, such as "/#download". */
  webLink(next: string): Promise<WebLink | undefined> {
    return this.#send("/api/auth/web-link", "POST", { next });
  }

  async logout(): Promise<void> {
    await this.#send("/api/auth/logout", "POST");
  }

  list(limit: number = kLimits.clipListLimit): Promise<ClipPage | undefined> {
    return this.#send(`/api/clips?limit=${limit}`, "GET", undefined, kPageAnswerMax);
  }

  changes(since: number): Promise<ChangePage | undefined> {
    return this.#send(`/api/clips/changes?since=${since}`, "GET", undefined, kPageAnswerMax);
  }

  /**
   * `changes`, asking the service to hold an answer without news for up to
   * `seconds`; `signal` abandons the request (rejecting as unreachable).
   */
  async waitForChanges(since: number, seconds: number, signal: AbortSignal): Promise<WaitedChanges> {
    let waits = false;
    const fetchOnce: FetchFn = async (url, init) => {
      const response = await this.#fetch(url, { ...init, signal });
      waits = response.headers.has(kChangesWaitHeader);
      return response;
    };
    const { apiUrl, token } = this.#session;
    const path = `/api/clips/changes?since=${since}&wait=${seconds}`;
    const page = (await apiRequest(apiUrl, token, path, "GET", undefined, fetchOnce, kPageAnswerMax)) as
      ChangePage | undefined;
    return { page, waits };
  }

  create(body: CreateClipBody): Promise<ClipAnswer | undefined> {
    return this.#send("/api/clips", "POST", body);
  }

  setPinned(id: string, isPinned: boolean): Promise<ClipAnswer | undefined> {
    return this.#send(clipPath(id), "PATCH", { isPinned });
  }

  async remove(id: string): Promise<void> {
    await this.#send(clipPath(id), "DELETE");
  }

  requestUpload(body: UploadRequestBody): Promise<UploadGrant | undefined> {
    return this.#send("/api/clips/uploads", "POST", body);
  }

  uploadParts(body: UploadPartsBody): Promise<PartUrls | undefined> {
    return this.#send("/api/clips/uploads/parts", "POST", body);
  }

  async abortUpload(key: string, uploadId: string): Promise<void> {
    await this.#send("/api/clips/uploads/abort", "POST", { key, uploadId });
  }

  completeUpload(body: CompleteUploadBody): Promise<ClipAnswer | undefined> {
    return this.#send("/api/clips/files", "POST", body);
  }

  fileUrl(id: string, disposition: FileDisposition): Promise<FileLink | undefined> {
    return this.#send(`${clipPath(id)}/file?disposition=${disposition}`, "GET");
  }
}

function clipPath(id: string): string {
  return `/api/clips/${segment(id)}`;
}
