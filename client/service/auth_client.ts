import { defaultFetch, makeRequester, type FetchFn, type Requester } from "./api_request";
import type { SignInResult } from "./records";
import type { SignInBody } from "./request_bodies";

/**
 * The service's sign-up and log-in, made from a base URL alone: no token is
 * sent. Bodies go out as given; check them with `checkSignInBody` first.
 * Results are undefined when the service answers 204.
 */
export class AuthClient {
  readonly #send: Requester;

  constructor(baseUrl: string, fetchFn: FetchFn = defaultFetch) {
    this.#send = makeRequester(baseUrl, undefined, fetchFn);
  }

  signup(body: SignInBody): Promise<SignInResult | undefined> {
    return this.#send("/api/auth/signup", "POST", body);
  }

  login(body: SignInBody): Promise<SignInResult | undefined> {
    return this.#send("/api/auth/login", "POST", body);
  }
}
