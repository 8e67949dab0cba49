// Decrypted previews kept in memory under a byte budget. The least recently
// used preview is released first, its local URL revoked; a preview that is
// held (on screen) is never released, nor the one just added.

interface Entry {
  readonly url: string;
  readonly bytes: number;
}

export class PreviewCache {
  readonly #entries = new Map<string, Entry>();
  /** Clip id → how many places show it; may name a preview still loading. */
  readonly #holds = new Map<string, number>();
  readonly #budget: number;
  readonly #revoke: (url: string) => void;
  #total = 0;

  constructor(budget: number, revoke: (url: string) => void) {
    this.#budget = budget;
    this.#revoke = revoke;
  }

  /** Bytes of the previews kept now. */
  get bytes(): number {
    return this.#total;
  }

  /** The preview's URL, now the most recently used; undefined when not kept. */
  get(clipId: string): string | undefined {
    const entry = this.#entries.get(clipId);
    if (!entry) return undefined;
    this.#entries.delete(clipId);
    this.#entries.set(clipId, entry);
    return entry.url;
  }

  /** Keeps a new preview, replacing one of the same clip, and releases old ones over the budget. */
  put(clipId: string, url: string, bytes: number): void {
    const old = this.#entries.get(clipId);
    if (old) this.#drop(clipId, old);
    this.#entries.set(clipId, { url, bytes });
    this.#total += bytes;
    for (const [id, entry] of this.#entries) {
      if (this.#total <= this.#budget) break;
      if (id !== clipId && !this.#holds.has(id)) this.#drop(id, entry);
    }
  }

  /** Marks the clip's preview as on screen until the returned function is called. */
  hold(clipId: string): () => void {
    this.#holds.set(clipId, (this.#holds.get(clipId) ?? 0) + 1);
    let released = false;
    return () => {
      if (released) return;
      released = true;
      const left = (this.#holds.get(clipId) ?? 1) - 1;
      if (left > 0) this.#holds.set(clipId, left);
      else this.#holds.delete(clipId);
    };
  }

  /** Releases every preview, held or not (at sign-out). */
  clear(): void {
    for (const [id, entry] of this.#entries) this.#drop(id, entry);
  }

  #drop(clipId: string, entry: Entry): void {
    this.#entries.delete(clipId);
    this.#total -= entry.bytes;
    this.#revoke(entry.url);
  }
}
