// The engine's one ordering device: operations that change key state run one
// after another, and a failed one never blocks those queued behind it.

export function errorMessage(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export class Chain {
  #tail: Promise<unknown> = Promise.resolve();
  readonly #onQuietFailure: (message: string) => void;

  constructor(onQuietFailure: (message: string) => void) {
    this.#onQuietFailure = onQuietFailure;
  }

  /** Runs `op` after everything queued so far; its failure goes to the caller. */
  rethrowing<T>(op: () => Promise<T>): Promise<T> {
    const run = this.#tail.then(op);
    this.#tail = run.then(
      () => undefined,
      () => undefined,
    );
    return run;
  }

  /** Runs `op` after everything queued so far; its failure becomes the snapshot's error. */
  quiet(op: () => Promise<unknown>): Promise<void> {
    return this.rethrowing(op).then(
      () => undefined,
      (error: unknown) => {
        this.#onQuietFailure(errorMessage(error));
      },
    );
  }
}
