export { firstDeviceKeys } from "./first_device_keys";
export { hostKeyStore } from "./host_key_store";
export type {
  KeyEngineFactory,
  KeyEngineOptions,
  KeyEnginePort,
  KeyPhase,
  KeySnapshotView,
  KeyStorePort,
} from "./key_engine_port";
export { KeysBinding, SignedIn, type SignedInOptions } from "./signed_in";
