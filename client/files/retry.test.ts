import { describe, expect, it } from "vitest";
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
    const pauses: number[] = [];
    const last = new ApiError("Upload failed (storage said 503)", 503, "upload_failed");
    const { operation, calls } = failing([
      new ApiError("a", 503, "x"),
      new ApiError("b", 503, "x"),
      new Error("c"),
      last,
    ]);
    await expect(withRetry(operation, 4, async (ms) => void pauses.push(ms))).rejects.toBe(last);
    expect(calls()).toBe(4);
    expect(pauses).toEqual([600, 1200, 1800]);
  });

  it.each([400, 403, 404, 499])("gives up at once on a %i", async (status) => {
    const pauses: number[] = [];
    const { operation, calls } = failing([new ApiError("no", status, "upload_failed")]);
    await expect(withRetry(operation, 4, async (ms) => void pauses.push(ms))).rejects.toMatchObject({ status });
    expect(calls()).toBe(1);
    expect(pauses).toEqual([]);
  });

  it("gives the result once a retried operation succeeds (lost connections and 500s are retried)", async () => {
    const { operation, calls } = failing([new ApiError("x", 0, "network"), new ApiError("y", 500, "upload_failed")]);
    await expect(withRetry(operation, 4, async () => undefined)).resolves.toBe("ok");
    expect(calls()).toBe(3);
  });
});
