import { describe, expect, it } from "vitest";
import { sealXChaCha } from "./aead";
import { decodeBase64, encodeBase64 } from "./base64";
import { encodeUtf8 } from "./bytes";
import { type DataKey, dataKeyFromText, type KeySet, keyForTarget, newDataKey, newKeySet } from "./data-key";
import {
  encryptClipText,
  envelopeKeyId,
  hashContent,
  openEnvelope,
  openLegacyEnvelope,
  paddedSize,
  sealEnvelope,
} from "./envelope";
import { openWithRing } from "./ring";
import { legacyEnvelope, ringOf } from "./testing";

/** An `e2.` text around an arbitrary padded payload, to reach the opener's checks. */
function envelopeAround(dataKey: DataKey, padded: Uint8Array): string {
  const sealed = sealXChaCha(dataKey.enc, encodeUtf8("dorvalin/clip/v2|" + dataKey.keyId), padded);
  return `e2.${dataKey.keyId}.${encodeBase64(sealed)}`;
}

/** A JSON text of exactly n UTF-8 bytes. */
const jsonOfBytes = (n: number) => (n === 0 ? undefined : "x".repeat(n - 2));

describe("dataKeyFromText", () => {
  it.each([31, 33, 0])("refuses a %i-byte key", (n) => {
    expect(() => dataKeyFromText(encodeBase64(new Uint8Array(n)))).toThrow("Encryption keys are 32 bytes");
  });

  it("makes the same key from unpadded text but keeps the text as given", () => {
    const padded = newDataKey();
    const unpadded = dataKeyFromText(padded.key.replace(/=+$/, ""));
    expect(unpadded.keyId).toBe(padded.keyId);
    expect(unpadded.enc).toEqual(padded.enc);
    expect(unpadded.key).toBe(padded.key.slice(0, 43));
  });

  it("names keys with 32 lower-case hex characters", () => {
    expect(newDataKey().keyId).toMatch(/^[0-9a-f]{32}$/);
  });
});

describe("padding", () => {
  it.each([
    [0, 256, 432],
    [252, 256, 432],
    [253, 272, 452],
    [300, 304, 496],
    [508, 512, 772],
    [509, 544, 816],
    [1_020, 1_024, 1_456],
    [1_021, 1_088, 1_540],
    [4_092, 4_096, 5_552],
    [4_093, 4_352, 5_892],
    [100_000, 100_352, 133_892],
  ])("%i JSON bytes pad to %i and seal to %i characters", (json, padded, chars) => {
    expect(paddedSize(json + 4)).toBe(padded);
    // The empty case seals a payload of zero JSON bytes directly.
    const dataKey = newDataKey();
    const text = json === 0 ? envelopeAround(dataKey, new Uint8Array(256)) : sealEnvelope(dataKey, jsonOfBytes(json));
    expect(text).toHaveLength(chars);
  });

  it("adds less than 6.25 % above 256 bytes and always rounds up", () => {
    for (let n = 257; n < 1_100_000; n += 997) {
      expect(paddedSize(n)).toBeGreaterThanOrEqual(n);
      expect(paddedSize(n)).toBeLessThan(n * 1.0625);
    }
  });
});

describe("e2. envelopes", () => {
  const a = newDataKey();
  const b = newDataKey();

  it("round-trips a JSON value", () => {
    const value = { k: "code", x: "const a = 1; // ünïcödé ✓" };
    expect(JSON.parse(openEnvelope(a, sealEnvelope(a, value)))).toEqual(value);
  });

  it("differs per sealing while the keyed hash stays equal", () => {
    const one = encryptClipText(a, "same text", "text");
    const two = encryptClipText(a, "same text", "text");
    expect(one.content).not.toBe(two.content);
    expect(one.contentHash).toBe(two.contentHash);
    expect(one.contentHash).toMatch(/^h1:[0-9a-f]{64}$/);
    expect(hashContent(b, "same text")).not.toBe(one.contentHash);
    expect(one).toMatchObject({ encrypted: true, contentType: "text" });
    expect(JSON.parse(openEnvelope(a, one.content))).toEqual({ k: "text", x: "same text" });
  });

  it("refuses another key by its id, before any decryption", () => {
    const text = sealEnvelope(a, "hi");
    expect(() => openEnvelope(b, text)).toThrow("Not encrypted with this key");
    // The key id is not authenticated on its own: swap it in and the tag fails instead.
    expect(() => openEnvelope(b, text.replace(a.keyId, b.keyId))).toThrow("invalid tag");
  });

  it("is recognised only in its exact shape", () => {
    const text = sealEnvelope(a, "hi");
    expect(envelopeKeyId(text)).toBe(a.keyId);
    const upper = `e2.${"0123456789ABCDEF".repeat(2)}.${text.slice(36)}`;
    expect(envelopeKeyId(upper)).toBeNull();
    expect(() => openWithRing(ringOf(a), upper)).toThrow("Can't decrypt this clip");
    expect(envelopeKeyId(text + " ")).toBeNull();
    expect(envelopeKeyId(`e2.${a.keyId}.`)).toBeNull();
    expect(envelopeKeyId("e1:AAAA")).toBeNull();
  });

  it("fails on any flipped byte", () => {
    const text = sealEnvelope(a, { k: "text", x: "flip me" });
    const raw = decodeBase64(text.slice(36));
    for (const at of [0, 30, raw.length - 1]) {
      const bent = raw.slice();
      bent[at]! ^= 1;
      expect(() => openEnvelope(a, text.slice(0, 36) + encodeBase64(bent))).toThrow("invalid tag");
    }
  });

  it("refuses a length field that overruns the payload", () => {
    const padded = new Uint8Array(256);
    new DataView(padded.buffer).setUint32(0, 253);
    expect(() => openEnvelope(a, envelopeAround(a, padded))).toThrow("Bad padding");
    expect(() => openEnvelope(a, envelopeAround(a, new Uint8Array(3)))).toThrow("Bad padding");
    new DataView(padded.buffer).setUint32(0, 252);
    expect(openEnvelope(a, envelopeAround(a, padded))).toHaveLength(252);
  });
});

describe("openWithRing", () => {
  const a = newDataKey();
  const b = newDataKey();

  it("picks the key the envelope names", () => {
    const opened = openWithRing(ringOf(a, b), sealEnvelope(b, "for b"));
    expect(opened.dataKey).toBe(b);
    expect(opened.plaintext).toBe('"for b"');
  });

  it("reports a key it lacks", () => {
    expect(() => openWithRing(ringOf(a), sealEnvelope(b, "x"))).toThrow("No key for this clip");
  });

  it("opens e1: with the first key that authenticates", () => {
    const text = legacyEnvelope(b, "old clip ✓");
    expect(openLegacyEnvelope(b, text)).toBe("old clip ✓");
    expect(() => openLegacyEnvelope(a, text)).toThrow("aes-gcm: invalid tag");
    const opened = openWithRing(ringOf(a, b), text);
    expect(opened).toEqual({ plaintext: "old clip ✓", dataKey: b });
    expect(() => openWithRing(ringOf(a), text)).toThrow("Can't decrypt this clip");
  });

  it("gives up on anything else", () => {
    expect(() => openWithRing(ringOf(a), "plain text")).toThrow("Can't decrypt this clip");
  });
});

describe("keyForTarget", () => {
  it("gives the team key for a team and the account key otherwise", () => {
    const account = newDataKey();
    const team = newDataKey();
    const keys: KeySet = { ...ringOf(account), teams: new Map([["t1", team]]) };
    expect(keyForTarget(keys, "t1")).toBe(team);
    expect(keyForTarget(keys, "t2")).toBeNull();
    expect(keyForTarget(keys)).toBe(account);
    expect(keyForTarget(newKeySet())).toBeNull();
  });
});
