import { entropyToMnemonic, mnemonicToEntropy, validateMnemonic } from "@scure/bip39";
import { wordlist } from "@scure/bip39/wordlists/english.js";
import { encodeBase64 } from "./base64";
import { type DataKey, dataKeyFromText, rawKey } from "./data-key";

export class InvalidRecoveryKey extends Error {
  override readonly name = "InvalidRecoveryKey";
  constructor() {
    super("That isn't a valid recovery key. Check the 24 words and try again.");
  }
}

const WORD_COUNT = 24;

/** The key's raw bytes as BIP-39 entropy: 24 English words, no seed derivation. */
export function recoveryWordsFor(dataKey: DataKey): string {
  return entropyToMnemonic(rawKey(dataKey), wordlist);
}

/** Trimmed, lower-cased, every run of white space made one space. */
export function normaliseRecoveryWords(text: string): string {
  return text.trim().toLowerCase().split(/\s+/).join(" ");
}

export function keyFromRecoveryWords(text: string): DataKey {
  const words = normaliseRecoveryWords(text);
  // BIP-39 also allows 12 to 21 words; only 24 carry a whole key.
  if (words.split(" ").length !== WORD_COUNT || !validateMnemonic(words, wordlist)) {
    throw new InvalidRecoveryKey();
  }
  return dataKeyFromText(encodeBase64(mnemonicToEntropy(words, wordlist)));
}
