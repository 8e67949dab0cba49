// Sealed boxes cost 10 to 30 ms each in the product's web view, and a team
// synchronisation may open or seal a hundred of them on the window's only
// thread. Long runs of them give way to other work between boxes.

const kSliceMs = 12;

export class GiveWay {
  #since = performance.now();

  /** Yields to the event loop when the current slice has run long enough. */
  async now(): Promise<void> {
    if (performance.now() - this.#since < kSliceMs) return;
    await new Promise<void>((done) => setTimeout(done, 0));
    this.#since = performance.now();
  }
}
