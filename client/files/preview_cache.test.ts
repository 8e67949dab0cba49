import { describe, expect, it } from "vitest";
import { PreviewCache } from "./preview_cache";

function cache(budget: number) {
  const revoked: string[] = [];
  return { cache: new PreviewCache(budget, (url) => revoked.push(url)), revoked };
}

describe("PreviewCache", () => {
  it("releases the least recently used first, revoking its URL, until within budget", () => {
    const { cache: c, revoked } = cache(300);
    c.put("a", "blob:a", 100);
    c.put("b", "blob:b", 100);
    c.put("c", "blob:c", 100);
    expect(c.get("a")).toBe("blob:a"); // a is now newer than b
    c.put("d", "blob:d", 150);
    expect(revoked).toEqual(["blob:b", "blob:c"]);
    expect(c.bytes).toBe(250);
    expect(c.get("b")).toBeUndefined();
  });

  it("never releases a held preview, even over budget, until it is let go", () => {
    const { cache: c, revoked } = cache(100);
    const release = c.hold("a"); // held while still loading
    c.put("a", "blob:a", 100);
    c.put("b", "blob:b", 100);
    expect(revoked).toEqual([]);
    expect(c.bytes).toBe(200);
    release();
    release(); // twice counts once
    c.put("c", "blob:c", 50);
    expect(revoked).toEqual(["blob:a", "blob:b"]);
  });

  it("keeps one held twice until both let go", () => {
    const { cache: c, revoked } = cache(10);
    const first = c.hold("a");
    const second = c.hold("a");
    c.put("a", "blob:a", 10);
    first();
    c.put("b", "blob:b", 10);
    expect(revoked).toEqual([]);
    second();
    c.put("c", "blob:c", 10);
    expect(revoked).toEqual(["blob:a", "blob:b"]);
  });

  it("replaces and revokes an older preview of the same clip", () => {
    const { cache: c, revoked } = cache(1000);
    c.put("a", "blob:a1", 10);
    c.put("a", "blob:a2", 20);
    expect(revoked).toEqual(["blob:a1"]);
    expect(c.bytes).toBe(20);
  });
});
