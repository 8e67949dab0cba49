// The session: where it is kept, the account information that stays current
// while signed in, and the rules of the welcome and sign-in screens.
export { AccountRefresh, kAccountRefreshMs, type AccountRefreshOptions } from "./account_refresh";
export { kDefaultServer } from "./default_server";
export {
  clearSession,
  kConfigKey,
  kServerKey,
  kTokenAccount,
  loadSession,
  saveSession,
  storedServer,
  type SecretStore,
  type SessionPlaces,
} from "./session_storage";
export * from "./sign_in_flow";
export * from "./typing_animation";
