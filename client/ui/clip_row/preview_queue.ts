// Picture previews start a few at a time: a fast scroll through a long list
// must not start a download and a decryption for every row it passes.
export const kPreviewsAtOnce = 3;

export class PreviewQueue {
  private running = 0;
  private readonly waiting: (() => void)[] = [];

  constructor(private readonly limit = kPreviewsAtOnce) {}

  /** Runs `task` when a slot is free; `cancelled` is asked just before it starts. */
  run<T>(task: () => Promise<T>, cancelled: () => boolean): Promise<T | undefined> {
    return new Promise<T | undefined>((resolve, reject) => {
      const start = () => {
        if (cancelled()) {
          resolve(undefined);
          this.next();
          return;
        }
        this.running++;
        task()
          .then(resolve, reject)
          .finally(() => {
            this.running--;
            this.next();
          });
      };
      if (this.running < this.limit) start();
      else this.waiting.push(start);
    });
  }

  private next(): void {
    if (this.running < this.limit) this.waiting.shift()?.();
  }
}

export const previewQueue = new PreviewQueue();
