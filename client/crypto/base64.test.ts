import { describe, expect, it } from "vitest";
import { decodeBase64, encodeBase64, portableDecodeBase64, portableEncodeBase64 } from "./base64";
import { constantTimeEqual, secureRandom } from "./bytes";

// Both the engine's codec (where it has one) and our table codec must obey
// the same rules, so every case runs through both.
const decoders = { decodeBase64, portableDecodeBase64 };
const encoders = { encodeBase64, portableEncodeBase64 };

const bytes = (...b: number[]) => Uint8Array.from(b);

describe.each(Object.entries(encoders))("%s", (_, encode) => {
  it.each([
    [bytes(), ""],
    [bytes(0x66), "Zg=="],
    [bytes(0x66, 0x6f), "Zm8="],
    [bytes(0x66, 0x6f, 0x6f), "Zm9v"],
    [bytes(0xfb, 0xff, 0xbf), "+/+/"],
  ])("encodes %o as %s", (input, text) => {
    expect(encode(input)).toBe(text);
  });

  it("agrees with the platform's btoa for every length up to 100", () => {
    for (let n = 0; n <= 100; n++) {
      const input = secureRandom(n);
      expect(encode(input)).toBe(btoa(String.fromCharCode(...input)));
    }
  });

  it("writes a 32-byte value as 44 characters ending in =", () => {
    const text = encode(secureRandom(32));
    expect(text).toHaveLength(44);
    expect(text.endsWith("=") && !text.endsWith("==")).toBe(true);
  });
});

describe.each(Object.entries(decoders))("%s", (_, decode) => {
  it.each([
    ["Zg==", bytes(0x66)],
    ["Zg", bytes(0x66)], // missing padding
    ["Zg=====", bytes(0x66)], // any run of trailing =
    ["Zh==", bytes(0x66)], // non-zero unused bits are dropped
    ["Zm9", bytes(0x66, 0x6f)],
    ["Z", bytes()], // a lone character yields no byte
    ["Zm9vY", bytes(0x66, 0x6f, 0x6f)], // five characters give three bytes
    ["", bytes()],
    ["=", bytes()],
    ["+/+/", bytes(0xfb, 0xff, 0xbf)],
  ])("reads %j", (text, expected) => {
    expect(decode(text)).toEqual(expected);
  });

  it.each([
    "Zm9v Zg==", // space
    "Zm9v\nZg==", // line break
    "Zm9v-A==", // URL-safe alphabet
    "Zm9v_A==",
    "Zg==Zg==", // inner =
    "Zm9vé", // non-ASCII
    "Zm9v\u0100", // a code unit whose low byte is in the alphabet
    "Zm9vZ\u{1F600}",
  ])("refuses %j", (text) => {
    expect(() => decode(text)).toThrow("Invalid base64");
  });

  it("round-trips every length up to 100", () => {
    for (let n = 0; n <= 100; n++) {
      const input = secureRandom(n);
      expect(decode(encodeBase64(input))).toEqual(input);
    }
  });

  it("decodes a 600,000-character text and still finds a bad last character", () => {
    const input = secureRandom(450_000);
    const text = encodeBase64(input);
    expect(text).toHaveLength(600_000);
    // A byte loop: a deep equality of 450,000 elements takes seconds.
    expect(constantTimeEqual(decode(text), input)).toBe(true);
    expect(() => decode(text.slice(0, -1) + "*")).toThrow("Invalid base64");
  });
});
