// The Client's floor: the time source and the store shape every layer above
// builds on. Nothing here imports anything of the Client.
export { type Clock, sleep, systemClock } from "./clock";
export { type ReadableStore, Store } from "./store";
export { Timer } from "./timer";
