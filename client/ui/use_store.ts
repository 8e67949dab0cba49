// The one binding between framework-free stores and Preact: a screen reads a
// store's snapshot and re-renders when it is replaced.
import { useSyncExternalStore } from "preact/compat";
import { useCallback } from "preact/hooks";

/** Anything with a snapshot that is replaced (never mutated) on change. */
export interface Store<T> {
  subscribe(listener: () => void): () => void;
  getSnapshot(): T;
}

export function useStore<T>(store: Store<T>): T {
  // Functions that keep their identity: new ones would make every render
  // subscribe again.
  const subscribe = useCallback((listener: () => void) => store.subscribe(listener), [store]);
  const getSnapshot = useCallback(() => store.getSnapshot(), [store]);
  return useSyncExternalStore(subscribe, getSnapshot);
}
