import { bytesToHex, hexToBytes } from "@noble/hashes/utils.js";
import { describe, expect, it } from "vitest";
import { defaultAesGcm, platformAesGcm, softwareAesGcm } from "./aes-gcm";
import { encodeBase64 } from "./base64";
import { constantTimeEqual, joinBytes, secureRandom } from "./bytes";
import {
  chunkBinding,
  encryptedFileSize,
  type FileCipher,
  fileChunkCount,
  fileChunkOps,
  newFileCipher,
  PLAIN_CHUNK,
  SEALED_CHUNK,
} from "./file";
import gcmVectors from "./vectors/aes-256-gcm.json";

const providers = { platform: platformAesGcm(globalThis.crypto.subtle), software: softwareAesGcm };
// How each provider refuses a wrong tag: WebCrypto's message text differs
// between engines, its error name does not.
const tagRefusal = { platform: { name: "OperationError" }, software: { message: "aes-gcm: invalid tag" } };
const same = (a: Uint8Array, b: Uint8Array) => constantTimeEqual(a, b);

describe.each(Object.entries(providers))("AES-256-GCM, %s provider", (kind, aes) => {
  it.each(gcmVectors.encrypt)("$name", async (v) => {
    const sealed = await aes.seal(hexToBytes(v.key), hexToBytes(v.iv), hexToBytes(v.aad), hexToBytes(v.plaintext));
    expect(bytesToHex(sealed)).toBe(v.ciphertext + v.tag);
  });

  it.each(gcmVectors.decrypt)("$name ($result)", async (v) => {
    const open = aes.open(hexToBytes(v.key), hexToBytes(v.iv), hexToBytes(v.aad), hexToBytes(v.ciphertext + v.tag));
    if (v.result === "pass") expect(bytesToHex(await open)).toBe(v.plaintext);
    else await expect(open).rejects.toMatchObject(tagRefusal[kind as keyof typeof providers]);
  });
});

describe("the chunk grid", () => {
  it.each([
    [0, 1, 16],
    [1, 1, 17],
    [4_194_288, 1, 4_194_304],
    [4_194_289, 2, 4_194_321],
    [3 * 4_194_288, 3, 3 * 4_194_304],
    [10_737_418_240, 2_561, 10_737_459_216],
  ])("%i bytes make %i chunks, %i encrypted bytes", (size, chunks, encrypted) => {
    expect(fileChunkCount(size)).toBe(chunks);
    expect(encryptedFileSize(size)).toBe(encrypted);
  });

  it("binds chunk 1 to its position and its last flag", () => {
    const prefix = Uint8Array.of(1, 2, 3, 4, 5, 6, 7, 8);
    const cipher = { key: new Uint8Array(32), nonce: encodeBase64(prefix) };
    const label = "646f7276616c696e2f66696c652f7631"; // "dorvalin/file/v1"
    expect(bytesToHex(chunkBinding(cipher, 1, false).nonce)).toBe("010203040506070800000001");
    expect(bytesToHex(chunkBinding(cipher, 1, false).aad)).toBe(label + "0000000100");
    expect(bytesToHex(chunkBinding(cipher, 1, true).aad)).toBe(label + "0000000101");
  });

  it("refuses a cipher of the wrong shape and impossible indices", () => {
    expect(() => chunkBinding({ key: new Uint8Array(16), nonce: "AAAAAAAAAAA=" }, 0, true)).toThrow(
      "File keys are 32 bytes",
    );
    expect(() => chunkBinding({ key: new Uint8Array(32), nonce: "AAAA" }, 0, true)).toThrow(
      "File nonce prefixes are 8 bytes",
    );
    for (const index of [-1, 1.5, 2 ** 32])
      expect(() => chunkBinding(newFileCipher(), index, true)).toThrow(RangeError);
  });

  it("makes 32-byte keys and 12-character nonce texts", () => {
    const cipher = newFileCipher();
    expect(cipher.key).toHaveLength(32);
    expect(cipher.nonce).toMatch(/^[A-Za-z0-9+/]{11}=$/);
  });
});

const platform = fileChunkOps(() => providers.platform);
const software = fileChunkOps(() => providers.software);

async function encryptWhole(ops: typeof platform, cipher: FileCipher, plain: Uint8Array): Promise<Uint8Array> {
  return ops.encryptBodyRange(plain, cipher, 0, encryptedFileSize(plain.length));
}

describe("file bodies", () => {
  // Two full chunks and a short third one, so every kind of chunk occurs.
  const plain = secureRandom(2 * PLAIN_CHUNK + 1_000);
  const cipher = newFileCipher();

  it("chooses WebCrypto where the engine has it", () => {
    expect(defaultAesGcm().kind).toBe("platform");
  });

  it("come out the same from both providers, and each opens the other's", async () => {
    const viaPlatform = await encryptWhole(platform, cipher, plain);
    const viaSoftware = await encryptWhole(software, cipher, plain);
    expect(viaPlatform).toHaveLength(encryptedFileSize(plain.length));
    expect(same(viaPlatform, viaSoftware)).toBe(true);
    expect(same(await software.decryptFileBody(cipher, viaPlatform), plain)).toBe(true);
    expect(same(await platform.decryptFileBody(cipher, viaSoftware), plain)).toBe(true);
  });

  it.each(Object.entries({ platform, software }))("of 0 bytes are one 16-byte chunk (%s)", async (_, ops) => {
    const body = await encryptWhole(ops, cipher, new Uint8Array(0));
    expect(body).toHaveLength(16);
    expect(await ops.decryptFileBody(cipher, body)).toHaveLength(0);
  });

  it("seal each chunk as the range operation does", async () => {
    const body = await encryptWhole(platform, cipher, plain);
    const chunk1 = await platform.encryptFileChunk(cipher, 1, false, plain.subarray(PLAIN_CHUNK, 2 * PLAIN_CHUNK));
    expect(same(chunk1, body.subarray(SEALED_CHUNK, 2 * SEALED_CHUNK))).toBe(true);
    const last = body.subarray(2 * SEALED_CHUNK);
    expect(last).toHaveLength(1_016);
    expect(same(await software.decryptFileChunk(cipher, 2, true, last), plain.subarray(2 * PLAIN_CHUNK))).toBe(true);
    await expect(software.decryptFileChunk(cipher, 2, false, last)).rejects.toThrow("File chunk 2 doesn't verify");
  });

  it("give the body's bytes for any range that starts on a chunk, from memory or a Blob", async () => {
    const body = await encryptWhole(platform, cipher, plain);
    const blob = new Blob([plain]);
    const total = body.length;
    for (const [start, end] of [
      [0, SEALED_CHUNK],
      [SEALED_CHUNK, total],
      [0, 2 * SEALED_CHUNK],
      [SEALED_CHUNK, SEALED_CHUNK + 5],
      [2 * SEALED_CHUNK, total],
      [SEALED_CHUNK, SEALED_CHUNK],
    ] as const) {
      for (const source of [plain, blob]) {
        expect(same(await platform.encryptBodyRange(source, cipher, start, end), body.subarray(start, end))).toBe(true);
      }
    }
  });

  it.each([
    [1, 10],
    [0, encryptedFileSize(2 * PLAIN_CHUNK + 1_000) + 1],
    [SEALED_CHUNK, 0],
    [-SEALED_CHUNK, 0],
  ])("refuse the range %i-%i", async (start, end) => {
    await expect(platform.encryptBodyRange(plain, cipher, start, end)).rejects.toThrow(RangeError);
  });

  it("fail whole when chunks are swapped, dropped, cut, flipped or opened with another cipher", async () => {
    const body = await encryptWhole(platform, cipher, plain);
    const [c0, c1, c2] = [0, 1, 2].map((i) => body.subarray(i * SEALED_CHUNK, (i + 1) * SEALED_CHUNK));
    const flipped = body.slice();
    flipped[SEALED_CHUNK + 77]! ^= 1;
    const damaged = {
      swapped: joinBytes(c1!, c0!, c2!),
      "last dropped": joinBytes(c0!, c1!),
      "cut short": body.subarray(0, body.length - 1),
      "one bit flipped": flipped,
      "one byte added": joinBytes(body, Uint8Array.of(0)),
    };
    for (const [what, bad] of Object.entries(damaged)) {
      await expect(platform.decryptFileBody(cipher, bad), what).rejects.toThrow("doesn't verify");
    }
    await expect(platform.decryptFileBody(newFileCipher(), body)).rejects.toThrow("doesn't verify");
    await expect(platform.decryptFileBody(cipher, new Uint8Array(15))).rejects.toThrow("doesn't verify");
  });

  it("leave the plaintext and the cipher untouched", async () => {
    const small = secureRandom(1_000);
    const copy = small.slice();
    const keyCopy = cipher.key.slice();
    for (const ops of [platform, software]) await encryptWhole(ops, cipher, small);
    expect(same(small, copy) && same(cipher.key, keyCopy)).toBe(true);
  });

  it("refuse a chunk longer than the grid allows", async () => {
    await expect(platform.encryptFileChunk(cipher, 0, true, new Uint8Array(PLAIN_CHUNK + 1))).rejects.toThrow(
      RangeError,
    );
  });
});
