// The one binding between framework-free stores and Preact: a screen reads a
// store's snapshot and re-renders when it is replaced.
import { useSyncExternalStore } from "preact/compat";

/** Anything with a snapshot that is replaced (never mutated) on change. */
export interface Store<T> {
  subscribe(listener: () => void): () => void;
  getSnapshot(): T;
}

export function useStore<T>(store: Store<T>): T {
  return useSyncExternalStore(
    (listener) => store.subscribe(listener),
    () => store.getSnapshot(),
  );
}
