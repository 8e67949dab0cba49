// The Client's floor: the time source, the store shape and the freeing of
// spent byte buffers that every layer above builds on. Nothing here imports
// anything of the Client.
export { type Clock, sleep, systemClock } from "./clock";
export { releaseBytes } from "./release_bytes";
export { type ReadableStore, Store } from "./store";
export { Timer } from "./timer";
