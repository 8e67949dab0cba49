import { describe, expect, test } from "vitest";
import { Store } from "./store";

class Counter extends Store<{ readonly n: number }> {
  put(next: { readonly n: number }): void {
    this.set(next);
  }
  end(): void {
    this.unsubscribeAll();
  }
}

describe("Store", () => {
  test("a new snapshot reaches every listener once, already readable; the same one reaches none", () => {
    const store = new Counter({ n: 0 });
    const seen: string[] = [];
    store.subscribe(() => seen.push(`a${store.getSnapshot().n}`));
    store.subscribe(() => seen.push(`b${store.getSnapshot().n}`));
    const one = { n: 1 };
    store.put(one);
    store.put(one);
    expect(seen).toEqual(["a1", "b1"]);
  });

  test("changes made from inside a notification: removed listeners hear nothing more, added ones from the next change", () => {
    const store = new Counter({ n: 0 });
    const seen: string[] = [];
    let stopB = () => {};
    store.subscribe(() => {
      seen.push(`a${store.getSnapshot().n}`);
      stopB();
      store.subscribe(() => seen.push(`c${store.getSnapshot().n}`));
    });
    stopB = store.subscribe(() => seen.push(`b${store.getSnapshot().n}`));
    store.put({ n: 1 });
    expect(seen).toEqual(["a1"]);
    store.put({ n: 2 });
    expect(seen).toEqual(["a1", "a2", "c2"]);
  });

  test("unsubscribing ends only that subscription; ending the store ends all", () => {
    const store = new Counter({ n: 0 });
    let a = 0;
    let b = 0;
    const stopA = store.subscribe(() => a++);
    store.subscribe(() => b++);
    stopA();
    store.put({ n: 1 });
    expect([a, b]).toEqual([0, 1]);
    store.end();
    store.put({ n: 2 });
    expect([a, b]).toEqual([0, 1]);
    expect(store.getSnapshot().n).toBe(2);
  });
});
