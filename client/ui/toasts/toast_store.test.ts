import { expect, test, vi } from "vitest";
import { ToastStore } from "./toast_store";

/** Runs `check` with a store on fake timers. */
function withStore(check: (store: ToastStore) => void): void {
  vi.useFakeTimers();
  try {
    check(
      new ToastStore({
        setTimeout: (run, delay) => setTimeout(run, delay),
        clearTimeout: (h) => clearTimeout(h as number),
        setInterval: () => 0,
        clearInterval: () => undefined,
      }),
    );
  } finally {
    vi.useRealTimers();
  }
}

test.each([
  ["a plain toast lasts 4 s", undefined, 4_000],
  ["a toast with an action lasts 9 s", { label: "undo", run: () => undefined }, 9_000],
])("%s", (_name, action, ms) =>
  withStore((store) => {
    store.show("sync failed: boom", action);
    vi.advanceTimersByTime(ms - 1);
    expect(store.getSnapshot()?.text).toBe("sync failed: boom");
    vi.advanceTimersByTime(1);
    expect(store.getSnapshot()).toBeUndefined();
  }),
);

test("a new toast replaces the old one and its timer", () =>
  withStore((store) => {
    store.show("first");
    vi.advanceTimersByTime(3_000);
    store.show("second");
    vi.advanceTimersByTime(3_000);
    expect(store.getSnapshot()?.text).toBe("second");
  }));
