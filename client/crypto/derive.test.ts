import { bytesToHex, hexToBytes } from "@noble/hashes/utils.js";
import { describe, expect, it } from "vitest";
import { constantTimeEqual, decodeUtf8, encodeHex, encodeUtf8, joinBytes } from "./bytes";
import { deriveBytes, hmacSha256, LABELS } from "./derive";
import hkdfVectors from "./vectors/hkdf-sha256.json";
import hmacVectors from "./vectors/hmac-sha256.json";

describe("deriveBytes", () => {
  // Our HKDF never takes a salt, which RFC 5869 §2.2 makes HashLen zero
  // bytes; the published cases with an empty salt are exactly that.
  const unsalted = hkdfVectors.vectors.filter((v) => v.salt === "");

  it("has unsalted RFC 5869 cases to check against", () => {
    expect(unsalted.length).toBeGreaterThan(0);
  });

  it.each(unsalted)("$name", (v) => {
    expect(bytesToHex(deriveBytes(hexToBytes(v.ikm), hexToBytes(v.info), v.length))).toBe(v.okm);
  });

  it("treats a text label as its UTF-8 bytes", () => {
    const ikm = hexToBytes("0b".repeat(22));
    expect(deriveBytes(ikm, LABELS.enc, 32)).toEqual(deriveBytes(ikm, encodeUtf8("dorvalin/enc/v1"), 32));
  });

  it("gives unrelated values per label, and 16 bytes are the start of 32", () => {
    const ikm = new Uint8Array(32).fill(7);
    const enc = deriveBytes(ikm, LABELS.enc, 32);
    const mac = deriveBytes(ikm, LABELS.mac, 32);
    expect(enc).toHaveLength(32);
    expect(constantTimeEqual(enc, mac)).toBe(false);
    expect(deriveBytes(ikm, LABELS.keyId, 16)).toEqual(deriveBytes(ikm, LABELS.keyId, 32).subarray(0, 16));
  });
});

describe("hmacSha256", () => {
  it.each(hmacVectors.vectors)("$name", (v) => {
    const mac = hmacSha256(hexToBytes(v.key), hexToBytes(v.data));
    const truncate = "truncateToBytes" in v ? (v.truncateToBytes as number) : 32;
    expect(bytesToHex(mac.subarray(0, truncate))).toBe(v.mac);
  });
});

describe("byte helpers", () => {
  it("writes hex in lower case only", () => {
    expect(encodeHex(Uint8Array.from([0x00, 0xab, 0xff, 0x0f]))).toBe("00abff0f");
  });

  it("compares lengths first and empty strings as equal", () => {
    expect(constantTimeEqual(new Uint8Array(0), new Uint8Array(0))).toBe(true);
    expect(constantTimeEqual(Uint8Array.of(1, 2), Uint8Array.of(1, 2, 3))).toBe(false);
    expect(constantTimeEqual(Uint8Array.of(1, 2, 3), Uint8Array.of(1, 2, 4))).toBe(false);
  });

  it("decodes malformed UTF-8 to U+FFFD and drops a leading byte-order mark", () => {
    expect(decodeUtf8(Uint8Array.of(0x61, 0xff, 0x62))).toBe("a\uFFFDb");
    expect(decodeUtf8(Uint8Array.of(0xef, 0xbb, 0xbf, 0x61))).toBe("a");
  });

  it("joins in argument order", () => {
    expect(joinBytes(Uint8Array.of(1), new Uint8Array(0), Uint8Array.of(2, 3))).toEqual(Uint8Array.of(1, 2, 3));
  });
});
