import { hexToBytes } from "@noble/hashes/utils.js";
import { wordlist } from "@scure/bip39/wordlists/english.js";
import { describe, expect, it } from "vitest";
import { encodeBase64 } from "./base64";
import { encodeHex, encodeUtf8 } from "./bytes";
import { dataKeyFromText, newDataKey } from "./data-key";
import { sha256 } from "./derive";
import { InvalidRecoveryKey, keyFromRecoveryWords, normaliseRecoveryWords, recoveryWordsFor } from "./recovery";
import vectors from "./vectors/bip39-english-vectors.json";
import published from "./vectors/bip39-english-wordlist.json";

const invalid = "That isn't a valid recovery key. Check the 24 words and try again.";

describe("recovery words", () => {
  it("use the published English list", () => {
    expect(wordlist).toEqual(published.words);
    expect(encodeHex(sha256(encodeUtf8(wordlist.join("\n") + "\n")))).toBe(published.sha256);
  });

  it.each(vectors.vectors)("$mnemonic", (v) => {
    const key = dataKeyFromText(encodeBase64(hexToBytes(v.entropy)));
    expect(recoveryWordsFor(key)).toBe(v.mnemonic);
    expect(keyFromRecoveryWords(v.mnemonic)).toEqual(key);
  });

  it("are read back however they were typed", () => {
    const key = newDataKey();
    const words = recoveryWordsFor(key).split(" ");
    const typed = `  ${words.slice(0, 8).join("  ").toUpperCase()}\n${words.slice(8, 16).join("\t")}\u00a0${words.slice(16).join(" \u3000")}\r\n`;
    expect(keyFromRecoveryWords(typed).keyId).toBe(key.keyId);
  });

  it("normalise white space and case only", () => {
    expect(normaliseRecoveryWords("  Zoo\t\tZOO\nzoo  ")).toBe("zoo zoo zoo");
    expect(normaliseRecoveryWords("")).toBe("");
  });

  it.each([
    ["an empty text", ""],
    [
      "the 12-word BIP-39 mnemonic",
      "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about",
    ],
    ["23 words", vectors.vectors[0]!.mnemonic.split(" ").slice(1).join(" ")],
    ["a word outside the list", vectors.vectors[0]!.mnemonic.replace("art", "artt")],
    ["a wrong checksum", vectors.vectors[0]!.mnemonic.replace(/art$/, "zoo")],
    // Words 1 and 2 of this vector swapped; the checksum no longer matches.
    [
      "two neighbouring words swapped",
      vectors.vectors[4]!.mnemonic.split(" ")
        .map((w, i, all) => (i === 0 ? all[1] : i === 1 ? all[0] : w))
        .join(" "),
    ],
  ])("refuse %s", (_, text) => {
    expect(() => keyFromRecoveryWords(text)).toThrow(InvalidRecoveryKey);
    expect(() => keyFromRecoveryWords(text)).toThrow(invalid);
  });
});
