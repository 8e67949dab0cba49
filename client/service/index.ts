export { ApiError, type ClientErrorCode } from "./api_error";
export { apiRequest, type FetchFn, type HttpMethod } from "./api_request";
export { AuthClient } from "./auth_client";
export { classifyText } from "./classify_text";
export { E2eeClient } from "./e2ee_client";
export * from "./enums";
export { formatSize } from "./format_size";
export { kLimits } from "./limits";
export * from "./records";
export type * from "./request_bodies";
export { parseSendTarget, type ClipDestination, type SendTarget } from "./send_target";
export { kChangesWaitHeader, ServiceClient, type SessionConfig, type WaitedChanges } from "./service_client";
export { kCallLimitMs, withTimeLimit } from "./time_limit";
export * from "./settings";
export {
  checkSignInBody,
  kCheckDetailsMessage,
  kInvalidEmailMessage,
  loginBodySchema,
  signupBodySchema,
  type SignInCheck,
  type SignInMode,
} from "./sign_in_body";
