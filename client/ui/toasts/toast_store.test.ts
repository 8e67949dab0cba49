import { expect, test } from "vitest";
import { FakeClock } from "../../base/testing";
import { ToastStore } from "./toast_store";

function setup() {
  const clock = new FakeClock();
  return { clock, store: new ToastStore(clock) };
}

test.each([
  ["a plain toast lasts 4 s", undefined, 4_000],
  ["a toast with an action lasts 9 s", { label: "undo", run: () => undefined }, 9_000],
])("%s", (_name, action, ms) => {
  const { clock, store } = setup();
  store.show("sync failed: boom", action);
  clock.advanceSync(ms - 1);
  expect(store.getSnapshot()?.text).toBe("sync failed: boom");
  clock.advanceSync(1);
  expect(store.getSnapshot()).toBeUndefined();
});

test("a new toast replaces the old one and its timer", () => {
  const { clock, store } = setup();
  store.show("first");
  clock.advanceSync(3_000);
  store.show("second");
  clock.advanceSync(3_000);
  expect(store.getSnapshot()?.text).toBe("second");
});
