import { bytesToHex, hexToBytes } from "@noble/hashes/utils.js";
import { describe, expect, it } from "vitest";
import { newDataKey, rawKey } from "./data-key";
import { PassphraseMismatch, unwrapLegacyKey } from "./legacy";
import { platformPbkdf2, softwarePbkdf2 } from "./pbkdf2";
import { legacyRecord } from "./testing";
import vectors from "./vectors/pbkdf2-hmac-sha256.json";

describe.each(Object.entries({ platform: platformPbkdf2(globalThis.crypto.subtle), software: softwarePbkdf2 }))(
  "PBKDF2-HMAC-SHA-256, %s",
  (_, pbkdf2) => {
    it.each(vectors.vectors)("$name", async (v) => {
      const dk = await pbkdf2(hexToBytes(v.password), hexToBytes(v.salt), v.iterations, v.dkLen);
      expect(bytesToHex(dk)).toBe(v.dk);
    });
  },
);

describe("the software PBKDF2", () => {
  // Engines with scheduler.yield() run our continuation ahead of timers but
  // still render between slices; others run timers. Either is other work.
  it("lets other work run while it works", async () => {
    let ticks = 0;
    let frames = 0;
    let running = true;
    const tick = () => {
      ticks++;
      if (running) setTimeout(tick, 0);
    };
    const frame = () => {
      frames++;
      if (running) requestAnimationFrame(frame);
    };
    setTimeout(tick, 0);
    if (typeof requestAnimationFrame === "function") requestAnimationFrame(frame);
    await softwarePbkdf2(new Uint8Array(8), new Uint8Array(16), 100_000, 32);
    running = false;
    expect(ticks + frames).toBeGreaterThan(1);
  });
});

describe("unwrapLegacyKey", () => {
  const key = newDataKey();
  const composed = "p\u00e4ss w\u00f6rd";
  const recordFor = legacyRecord(composed, rawKey(key));

  it("gives the account key for the right passphrase, in either Unicode form", async () => {
    const record = await recordFor;
    expect(await unwrapLegacyKey(composed, record)).toEqual(key);
    expect(await unwrapLegacyKey(composed.normalize("NFD"), record)).toEqual(key);
  });

  it.each([
    ["a wrong passphrase", "wrong"],
    ["a trailing space", composed + " "],
    ["an empty passphrase", ""],
  ])("refuses %s", async (_, passphrase) => {
    await expect(unwrapLegacyKey(passphrase, await recordFor)).rejects.toThrow(PassphraseMismatch);
    await expect(unwrapLegacyKey(passphrase, await recordFor)).rejects.toThrow("That passphrase doesn't match");
  });

  it("takes a damaged record for a mismatch", async () => {
    const record = await recordFor;
    const bent = record.wrappedKey.startsWith("A")
      ? "B" + record.wrappedKey.slice(1)
      : "A" + record.wrappedKey.slice(1);
    const cases = [
      { ...record, wrappedKey: bent },
      { ...record, wrappedKey: record.wrappedKey.slice(0, 8) },
      { ...record, iterations: record.iterations + 1 },
      { ...record, iterations: 99_999 },
      { ...record, iterations: 10_000_001 },
      await legacyRecord(composed, new Uint8Array(31)),
    ];
    for (const damaged of cases) await expect(unwrapLegacyKey(composed, damaged)).rejects.toThrow(PassphraseMismatch);
  });

  it("reports a record that is not base64 as such", async () => {
    const record = await recordFor;
    await expect(unwrapLegacyKey(composed, { ...record, salt: "not base64!" })).rejects.toThrow("Invalid base64");
    await expect(unwrapLegacyKey(composed, { ...record, wrappedKey: "a b" })).rejects.toThrow("Invalid base64");
  });
});
