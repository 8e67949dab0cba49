// The one binding between framework-free stores and Preact: a screen reads a
// store's snapshot and re-renders when it is replaced.
import { useSyncExternalStore } from "preact/compat";
import { useCallback } from "preact/hooks";
import type { ReadableStore } from "../base";

export function useStore<T>(store: ReadableStore<T>): T {
  // Functions that keep their identity: new ones would make every render
  // subscribe again.
  const subscribe = useCallback((listener: () => void) => store.subscribe(listener), [store]);
  const getSnapshot = useCallback(() => store.getSnapshot(), [store]);
  return useSyncExternalStore(subscribe, getSnapshot);
}
