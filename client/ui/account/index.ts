export type { KeyEngineFactory, KeyEngineOptions, KeyEnginePort, KeyPhase, KeySnapshot } from "./key_engine_port";
export { KeysBinding, SignedIn, type SignedInOptions } from "./signed_in";
