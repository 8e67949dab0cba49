import { expect, test, vi } from "vitest";
import { ToastStore } from "./toast_store";

test.each([
  ["a plain toast lasts 4 s", undefined, 4_000],
  ["a toast with an action lasts 9 s", { label: "undo", run: () => undefined }, 9_000],
])("%s", (_name, action, ms) => {
  vi.useFakeTimers();
  try {
    const store = new ToastStore({
      setTimeout: (run, delay) => setTimeout(run, delay),
      clearTimeout: (h) => clearTimeout(h as number),
      setInterval: () => 0,
      clearInterval: () => undefined,
    });
    store.show("sync failed: boom", action);
    vi.advanceTimersByTime(ms - 1);
    expect(store.getSnapshot()?.text).toBe("sync failed: boom");
    vi.advanceTimersByTime(1);
    expect(store.getSnapshot()).toBeUndefined();
  } finally {
    vi.useRealTimers();
  }
});

test("a new toast replaces the old one and its timer", () => {
  vi.useFakeTimers();
  try {
    const store = new ToastStore({
      setTimeout: (run, delay) => setTimeout(run, delay),
      clearTimeout: (h) => clearTimeout(h as number),
      setInterval: () => 0,
      clearInterval: () => undefined,
    });
    store.show("first");
    vi.advanceTimersByTime(3_000);
    store.show("second");
    vi.advanceTimersByTime(3_000);
    expect(store.getSnapshot()?.text).toBe("second");
  } finally {
    vi.useRealTimers();
  }
});
