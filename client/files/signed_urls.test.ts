import { describe, expect, it } from "vitest";
import { FakeClock } from "../base/testing";
import { ApiError, type ServiceClient } from "../service";
import { SignedUrls } from "./signed_urls";

const start = Date.parse("2026-03-01T10:00:00.000Z");

function service(expiresAt: (n: number) => string) {
  let calls = 0;
  const client = {
    fileUrl: async (id: string, disposition: string) => {
      calls += 1;
      if (id === "bad") throw new ApiError("Clip not found", 404, "not_found");
      return { url: `https://s/${id}/${disposition}/${calls}`, expiresAt: expiresAt(calls) };
    },
  } as unknown as ServiceClient;
  return { client, calls: () => calls };
}

describe("SignedUrls", () => {
  it.each([
    ["reuses a URL with 61 s left", 61_000, 1],
    ["asks again with 59 s left", 59_000, 2],
  ])("%s", async (_, left, calls) => {
    const s = service(() => new Date(start + left).toISOString());
    const urls = new SignedUrls(new FakeClock(start));
    await urls.get(s.client, "c", "inline");
    await urls.get(s.client, "c", "inline");
    expect(s.calls()).toBe(calls);
  });

  it("keeps inline and attachment apart, treats an unreadable expiry as expired, stores no failure", async () => {
    const s = service((n) => (n === 1 ? "soon" : new Date(start + 3_600_000).toISOString()));
    const urls = new SignedUrls(new FakeClock(start));
    const first = await urls.get(s.client, "c", "inline");
    expect(await urls.get(s.client, "c", "inline")).not.toBe(first);
    await urls.get(s.client, "c", "attachment");
    expect(s.calls()).toBe(3);
    await expect(urls.get(s.client, "bad", "inline")).rejects.toThrow("Clip not found");
    await expect(urls.get(s.client, "bad", "inline")).rejects.toThrow("Clip not found");
    expect(s.calls()).toBe(5);
  });
});
