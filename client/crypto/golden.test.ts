// Our own wire formats, fixed once. Other devices of an account read these
// bytes: if any of these checks fails, the format changed, not the fixture.
import { xchacha20poly1305 } from "@noble/ciphers/chacha.js";
import { hkdf } from "@noble/hashes/hkdf.js";
import { sha256 as nobleSha256 } from "@noble/hashes/sha2.js";
import { bytesToHex, hexToBytes } from "@noble/hashes/utils.js";
import { x25519 } from "@noble/curves/ed25519.js";
import { ml_kem768_x25519 } from "@noble/post-quantum/hybrid.js";
import { describe, expect, it } from "vitest";
import { decodeBase64 } from "./base64";
import { decodeUtf8, encodeHex, encodeUtf8, joinBytes } from "./bytes";
import { openBox } from "./box";
import { dataKeyFromText } from "./data-key";
import { hashContent, openEnvelope } from "./envelope";
import { encryptedFileSize, fileChunkOps } from "./file";
import { platformAesGcm, softwareAesGcm } from "./aes-gcm";
import { identityForKey, makeIdentity, publicKeyText } from "./identity";
import { pairCode, pairCommit } from "./pairing";
import { keyFromRecoveryWords, recoveryWordsFor } from "./recovery";
import { openWithRing } from "./ring";
import { decryptFileBody } from "./index";
import { ringOf } from "./testing";
import golden from "./fixtures/golden.json";

const utf8 = (text: string) => new TextEncoder().encode(text);
const key = dataKeyFromText(golden.dataKey.key);
const identity = makeIdentity(hexToBytes(golden.identity.kemSeed), hexToBytes(golden.identity.dhSecret));

describe("golden data key", () => {
  it("keeps its id, derived keys, keyed hash and words", () => {
    expect(key.keyId).toBe(golden.dataKey.keyId);
    expect(encodeHex(key.enc)).toBe(golden.dataKey.enc);
    expect(encodeHex(key.mac)).toBe(golden.dataKey.mac);
    expect(hashContent(key, "hello")).toBe(golden.dataKey.hashOfHello);
    expect(recoveryWordsFor(key)).toBe(golden.dataKey.recoveryWords);
    expect(keyFromRecoveryWords(golden.dataKey.recoveryWords)).toEqual(key);
  });

  it("keeps its account identity's public key text", () => {
    expect(publicKeyText(identityForKey(key).public)).toBe(golden.dataKey.accountPublicKey);
  });
});

describe("golden envelope", () => {
  it("opens to its payload", () => {
    expect(openEnvelope(key, golden.envelope.text)).toBe(golden.envelope.payload);
    expect(openWithRing(ringOf(key), golden.legacyEnvelope.text).plaintext).toBe(golden.legacyEnvelope.plaintext);
  });

  it("opens by hand: XChaCha20-Poly1305 under HKDF(key, enc label), AAD label and key id, length-prefixed", () => {
    const enc = hkdf(nobleSha256, decodeBase64(golden.dataKey.key), undefined, utf8("dorvalin/enc/v1"), 32);
    const [tag, keyId, body] = golden.envelope.text.split(".");
    expect([tag, keyId]).toEqual(["e2", golden.dataKey.keyId]);
    const raw = decodeBase64(body!);
    const padded = xchacha20poly1305(enc, raw.subarray(0, 24), utf8("dorvalin/clip/v2|" + keyId)).decrypt(
      raw.subarray(24),
    );
    const length = new DataView(padded.buffer).getUint32(0);
    expect(padded).toHaveLength(256);
    expect(decodeUtf8(padded.subarray(4, 4 + length))).toBe(golden.envelope.payload);
    expect(padded.subarray(4 + length).every((b) => b === 0)).toBe(true);
  });
});

describe("golden identity and box", () => {
  it("keeps a fixed seed's public key text", () => {
    expect(publicKeyText(identity.public)).toBe(golden.identity.publicKey);
  });

  it("opens the box made once", () => {
    const sender = x25519.getPublicKey(hexToBytes(golden.box.senderSecret));
    expect(decodeUtf8(openBox(identity, sender, golden.box.context, golden.box.text))).toBe(golden.box.plaintext);
  });

  it("opens the box by hand: X-Wing and X25519 secrets into HKDF with the 177-byte info", () => {
    const senderSecret = hexToBytes(golden.box.senderSecret);
    const senderPublic = x25519.getPublicKey(senderSecret);
    const raw = decodeBase64(golden.box.text.slice(3));
    const ct = raw.subarray(0, 1120);
    const ssK = ml_kem768_x25519.decapsulate(ct, identity.kemSeed);
    const ssD = x25519.getSharedSecret(senderSecret, identity.public.dh);
    const info = joinBytes(
      utf8("dorvalin/seal/v1|"),
      nobleSha256(utf8(golden.box.context)),
      nobleSha256(ct),
      senderPublic,
      identity.public.dh,
      nobleSha256(identity.public.kem),
    );
    expect(info).toHaveLength(177);
    const boxKey = hkdf(nobleSha256, joinBytes(ssK, ssD), undefined, info, 32);
    const plain = xchacha20poly1305(boxKey, raw.subarray(1120, 1144), utf8(golden.box.context)).decrypt(
      raw.subarray(1144),
    );
    expect(decodeUtf8(plain)).toBe(golden.box.plaintext);
  });

  it("keeps the pairing commitment and code", () => {
    const rn = hexToBytes(golden.pairing.requesterNonce);
    const an = hexToBytes(golden.pairing.approverNonce);
    expect(pairCommit(golden.identity.publicKey, rn)).toBe(golden.pairing.commit);
    expect(pairCode(golden.identity.publicKey, golden.pairing.approverPublic, rn, an)).toBe(golden.pairing.code);
  });
});

describe("golden file body", () => {
  const cipher = { key: hexToBytes(golden.fileBody.key), nonce: golden.fileBody.nonce };
  const plain = hexToBytes(golden.fileBody.plaintext);

  it.each(Object.entries({ platform: platformAesGcm(globalThis.crypto.subtle), software: softwareAesGcm }))(
    "is made and read again byte for byte (%s)",
    async (_, aes) => {
      const ops = fileChunkOps(() => aes);
      const body = await ops.encryptBodyRange(plain, cipher, 0, encryptedFileSize(plain.length));
      expect(bytesToHex(body)).toBe(golden.fileBody.body);
      expect(bytesToHex(await ops.decryptFileBody(cipher, hexToBytes(golden.fileBody.body)))).toBe(
        golden.fileBody.plaintext,
      );
    },
  );

  it("is read by the exported operations on this engine's provider", async () => {
    expect(bytesToHex(await decryptFileBody(cipher, hexToBytes(golden.fileBody.body)))).toBe(golden.fileBody.plaintext);
  });
});

it("golden texts have the documented lengths", () => {
  expect(golden.identity.publicKey).toHaveLength(1_669);
  expect(golden.box.text).toHaveLength(1_623);
  expect(golden.envelope.text).toHaveLength(432);
  expect(encodeUtf8(golden.box.plaintext)).toHaveLength(54);
});
