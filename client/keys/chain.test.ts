import { describe, expect, it } from "vitest";
import { Chain } from "./chain";

describe("the operation chain", () => {
  it("runs operations one at a time in the order queued, past failures of both kinds", async () => {
    const errors: string[] = [];
    const chain = new Chain((message) => errors.push(message));
    const order: string[] = [];
    const step =
      (name: string, fail = false) =>
      async () => {
        order.push(`${name} start`);
        await new Promise((done) => setTimeout(done, 5));
        order.push(`${name} end`);
        if (fail) throw new Error(`${name} failed`);
      };
    const quiet = chain.quiet(step("a", true));
    const loud = chain.rethrowing(step("b", true));
    const last = chain.quiet(step("c"));
    await expect(quiet).resolves.toBeUndefined();
    await expect(loud).rejects.toThrow("b failed");
    await last;
    expect(order).toEqual(["a start", "a end", "b start", "b end", "c start", "c end"]);
    // A rethrowing failure reaches its caller only; a quiet one only the error.
    expect(errors).toEqual(["a failed"]);
  });

  it("records a thrown text as it is", async () => {
    const errors: string[] = [];
    await new Chain((message) => errors.push(message)).quiet(async () => {
      throw "The credential store is locked";
    });
    expect(errors).toEqual(["The credential store is locked"]);
  });
});
