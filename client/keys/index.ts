// Key management: the engine that holds this device's keys, pairs devices,
// keeps team keys and migrates old clips, and its store in the credential store.
export { KeyEngine, kInitialKeySnapshot } from "./engine";
export { parseKeyRecord, type KeyRecord } from "./key_record";
export { makeKeyStore, type SecretCommands } from "./key_store";
export { type MemberRoster, MemberPins, type PinStore, type RosterEntry } from "./member_pins";
export { type MemberMark } from "./pins";
export { makePinStore } from "./pin_store";
export type {
  E2eeApi,
  IncomingPairing,
  IncomingStage,
  KeyEngineOptions,
  KeyPhase,
  KeySnapshot,
  KeyStore,
  MigrateFile,
  OutgoingPairing,
  ServerKeyState,
} from "./types";
