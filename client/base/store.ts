// The one shape of the Client's observable state: a snapshot that is replaced
// (never mutated) on change, and listeners told of each replacement.

/** What a screen or another store reads of a store. */
export interface ReadableStore<T> {
  /** Calls `listener` after each change of the snapshot; answers the unsubscribe. */
  subscribe(listener: () => void): () => void;
  getSnapshot(): T;
}

/**
 * The base of every store: subclasses publish through `set` and keep their
 * operations to themselves, so only the store itself changes its snapshot.
 */
export class Store<T> implements ReadableStore<T> {
  readonly #listeners = new Set<() => void>();
  #snapshot: T;

  constructor(initial: T) {
    this.#snapshot = initial;
  }

  subscribe(listener: () => void): () => void {
    this.#listeners.add(listener);
    return () => void this.#listeners.delete(listener);
  }

  getSnapshot(): T {
    return this.#snapshot;
  }

  /**
   * Replaces the snapshot and tells the listeners subscribed at this moment,
   * except those a listener before them unsubscribed (a screen that closed
   * must not hear of the change that closed it); a snapshot identical to the
   * current one (`Object.is`) tells no one.
   */
  protected set(next: T): void {
    if (Object.is(next, this.#snapshot)) return;
    this.#snapshot = next;
    for (const listener of [...this.#listeners]) if (this.#listeners.has(listener)) listener();
  }

  /** Forgets every listener: for a store whose owner has ended it. */
  protected unsubscribeAll(): void {
    this.#listeners.clear();
  }
}
