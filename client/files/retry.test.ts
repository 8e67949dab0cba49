import { describe, expect, it } from "vitest";
import { FakeClock, settle } from "../base/testing";
import { ApiError } from "../service";
import { withRetry } from "./retry";

function failing(errors: unknown[]) {
  let calls = 0;
  const operation = async () => {
    const error = errors[calls++];
    if (error === undefined) return "ok";
    throw error;
  };
  return { operation, calls: () => calls };
}

describe("withRetry", () => {
  it("tries a 503 four times in all, pausing 600, 1200 and 1800 ms, then gives the last error", async () => {
    const clock = new FakeClock();
    const last = new ApiError("Upload failed (storage said 503)", 503, "upload_failed");
    const { operation, calls } = failing([
      new ApiError("a", 503, "x"),
      new ApiError("b", 503, "x"),
      new Error("c"),
      last,
    ]);
    const result = withRetry(operation, 4, clock);
    result.catch(() => undefined);
    await settle();
    for (const [pause, attempt] of [
      [600, 2],
      [1200, 3],
      [1800, 4],
    ] as const) {
      await clock.advance(pause - 1);
      expect(calls()).toBe(attempt - 1);
      await clock.advance(1);
      expect(calls()).toBe(attempt);
    }
    await expect(result).rejects.toBe(last);
    expect(clock.armedCount).toBe(0);
  });

  it.each([400, 403, 404, 499])("gives up at once on a %i", async (status) => {
    const clock = new FakeClock();
    const { operation, calls } = failing([new ApiError("no", status, "upload_failed")]);
    await expect(withRetry(operation, 4, clock)).rejects.toMatchObject({ status });
    expect(calls()).toBe(1);
    expect(clock.armedCount).toBe(0);
  });

  it("gives the result once a retried operation succeeds (lost connections and 500s are retried)", async () => {
    const clock = new FakeClock();
    const { operation, calls } = failing([new ApiError("x", 0, "network"), new ApiError("y", 500, "upload_failed")]);
    const result = withRetry(operation, 4, clock);
    await clock.advance(600 + 1200);
    await expect(result).resolves.toBe("ok");
    expect(calls()).toBe(3);
  });
});
