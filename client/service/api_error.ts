/** Codes the Client gives its own failures; every other code is the service's. */
export type ClientErrorCode = "network" | "http_error" | "upload_failed";

/**
 * The failure of every service call and storage upload. `message` is shown to
 * the user unchanged; `status` is the HTTP status, 0 when no answer arrived;
 * `code` is the service's error code or one of the Client's own.
 */
export class ApiError extends Error {
  override readonly name = "ApiError";
  readonly status: number;
  readonly code: string;

  constructor(message: string, status: number, code: ClientErrorCode | (string & {})) {
    super(message);
    this.status = status;
    this.code = code;
  }
}

export const kUnreachableMessage = "Server unreachable";

/** The one error for "no answer arrived", whatever the cause. */
export function unreachableError(): ApiError {
  return new ApiError(kUnreachableMessage, 0, "network");
}
