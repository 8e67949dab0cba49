// Standard base64 (RFC 4648 §4) with our own decoding rules: any run of
// trailing "=" is dropped, unused trailing bits and missing padding are
// accepted, and any character outside the alphabet is refused. Other devices
// have written envelopes under exactly these rules, so they are a format
// rule, not a detail: a stricter decoder would lock users out of old data.

const ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const EQUALS = 0x3d;

const ENCODE = Uint8Array.from(ALPHABET, (c) => c.charCodeAt(0));
const DECODE = (() => {
  const table = new Int8Array(128).fill(-1);
  for (let i = 0; i < ALPHABET.length; i++) table[ALPHABET.charCodeAt(i)] = i;
  return table;
})();
const ONLY_ALPHABET = /^[A-Za-z0-9+/]*$/;
const ascii = new TextDecoder();

// Engines that ship the native codec (Chromium, WebKit) decode ~50x faster
// than a table loop. It skips white space and is strict about trailing bits,
// so it only ever sees text that our own rules have already accepted.
interface NativeBase64 {
  fromBase64?: (text: string, options: { lastChunkHandling: "loose" }) => Uint8Array;
}
interface NativeBytes {
  toBase64?: () => string;
}
const nativeDecode = (Uint8Array as unknown as NativeBase64).fromBase64;
const nativeEncode = (Uint8Array.prototype as unknown as NativeBytes).toBase64;

function invalid(): never {
  throw new Error("Invalid base64");
}

export function encodeBase64(bytes: Uint8Array): string {
  return nativeEncode ? nativeEncode.call(bytes) : portableEncodeBase64(bytes);
}

/** The table codec, used where the engine has no native one. */
export function portableEncodeBase64(bytes: Uint8Array): string {
  const n = bytes.length;
  const out = new Uint8Array(Math.ceil(n / 3) * 4);
  let o = 0;
  let i = 0;
  for (; i + 2 < n; i += 3) {
    const v = (bytes[i]! << 16) | (bytes[i + 1]! << 8) | bytes[i + 2]!;
    out[o++] = ENCODE[v >>> 18]!;
    out[o++] = ENCODE[(v >>> 12) & 63]!;
    out[o++] = ENCODE[(v >>> 6) & 63]!;
    out[o++] = ENCODE[v & 63]!;
  }
  if (i < n) {
    const two = i + 1 < n;
    const v = (bytes[i]! << 16) | (two ? bytes[i + 1]! << 8 : 0);
    out[o++] = ENCODE[v >>> 18]!;
    out[o++] = ENCODE[(v >>> 12) & 63]!;
    out[o++] = two ? ENCODE[(v >>> 6) & 63]! : EQUALS;
    out[o] = EQUALS;
  }
  return ascii.decode(out);
}

/** Bytes of `text`, or the error "Invalid base64". Lengths are the caller's business. */
export function decodeBase64(text: string): Uint8Array {
  return nativeDecode ? decodeNative(text, nativeDecode) : portableDecodeBase64(text);
}

function unpaddedLength(text: string): number {
  let end = text.length;
  while (end > 0 && text.charCodeAt(end - 1) === EQUALS) end--;
  return end;
}

/** The table codec: one pass, one allocation sized in advance. */
export function portableDecodeBase64(text: string): Uint8Array {
  const end = unpaddedLength(text);
  const out = new Uint8Array(Math.floor((end * 3) / 4));
  const whole = end - (end % 4);
  let o = 0;
  let i = 0;
  for (; i < whole; i += 4) {
    const c0 = text.charCodeAt(i);
    const c1 = text.charCodeAt(i + 1);
    const c2 = text.charCodeAt(i + 2);
    const c3 = text.charCodeAt(i + 3);
    if ((c0 | c1 | c2 | c3) > 127) invalid();
    const a = DECODE[c0]!;
    const b = DECODE[c1]!;
    const c = DECODE[c2]!;
    const d = DECODE[c3]!;
    if ((a | b | c | d) < 0) invalid();
    const v = (a << 18) | (b << 12) | (c << 6) | d;
    out[o++] = v >>> 16;
    out[o++] = (v >>> 8) & 255;
    out[o++] = v & 255;
  }
  // The last 1 to 3 characters: their leftover bits (fewer than 8) are dropped
  // without inspection, and a lone character yields no byte at all.
  let v = 0;
  for (let k = i; k < end; k++) {
    const code = text.charCodeAt(k);
    const value = code > 127 ? -1 : DECODE[code]!;
    if (value < 0) invalid();
    v = (v << 6) | value;
  }
  const rest = end - whole;
  if (rest === 2) out[o] = v >>> 4;
  if (rest === 3) {
    out[o] = v >>> 10;
    out[o + 1] = (v >>> 2) & 255;
  }
  return out;
}

function decodeNative(text: string, fromBase64: NonNullable<NativeBase64["fromBase64"]>): Uint8Array {
  const end = unpaddedLength(text);
  const body = text.slice(0, end);
  if (!ONLY_ALPHABET.test(body)) invalid();
  // A lone final character carries no whole byte; the native codec would refuse it.
  return fromBase64(end % 4 === 1 ? body.slice(0, -1) : body, { lastChunkHandling: "loose" });
}
