import { bytesToHex, hexToBytes } from "@noble/hashes/utils.js";
import { describe, expect, it } from "vitest";
import { openXChaCha } from "./aead";
import { decodeBase64, encodeBase64 } from "./base64";
import { encodeUtf8, joinBytes, secureRandom } from "./bytes";
import { openBox, sealBox } from "./box";
import { dataKeyFromText, newDataKey } from "./data-key";
import {
  identityDhPair,
  identityForKey,
  makeIdentity,
  newDhKeyPair,
  newIdentity,
  parsePublicKey,
  publicKeyText,
} from "./identity";
import xchachaVectors from "./vectors/xchacha20-poly1305.json";
import lowOrder from "./vectors/x25519-low-order.json";
import x25519Vectors from "./vectors/x25519.json";
import xwingVectors from "./vectors/xwing.json";
import { x25519Agree, x25519Public } from "./x25519";
import { xwingDecapsulate, xwingEncapsulate, xwingPublicKey } from "./xwing";

const lowOrderPoints = lowOrder.lowOrder.map((p) => ({ name: p.name, u: hexToBytes(p.u) }));

describe("published vectors", () => {
  it.each(xwingVectors.vectors)("$name: key, encapsulation and decapsulation", (v) => {
    const seed = hexToBytes(v.seed);
    expect(bytesToHex(makeIdentity(seed, secureRandom(32)).public.kem)).toBe(v.pk);
    const { cipherText, sharedSecret } = xwingEncapsulate(hexToBytes(v.pk), hexToBytes(v.eseed));
    expect(bytesToHex(cipherText)).toBe(v.ct);
    expect(bytesToHex(sharedSecret)).toBe(v.ss);
    expect(bytesToHex(xwingDecapsulate(hexToBytes(v.ct), seed))).toBe(v.ss);
  });

  it.each(x25519Vectors.scalarMult)("$name", (v) => {
    expect(bytesToHex(x25519Agree(hexToBytes(v.scalar), hexToBytes(v.u)))).toBe(v.out);
  });

  it.each(x25519Vectors.dh)("$name", (v) => {
    expect(bytesToHex(x25519Public(hexToBytes(v.alicePrivate)))).toBe(v.alicePublic);
    expect(bytesToHex(x25519Public(hexToBytes(v.bobPrivate)))).toBe(v.bobPublic);
    expect(bytesToHex(x25519Agree(hexToBytes(v.alicePrivate), hexToBytes(v.bobPublic)))).toBe(v.shared);
    expect(bytesToHex(x25519Agree(hexToBytes(v.bobPrivate), hexToBytes(v.alicePublic)))).toBe(v.shared);
  });

  it.each(x25519Vectors.iterated.filter((v) => !("slow" in v)))("RFC 7748 iterated, $iterations", (v) => {
    let k: Uint8Array = hexToBytes("09".padEnd(64, "0"));
    let u = k;
    for (let i = 0; i < v.iterations; i++) [k, u] = [x25519Agree(k, u), k];
    expect(bytesToHex(k)).toBe(v.k);
  });

  it.each(xchachaVectors.vectors)("$name", (v) => {
    const sealed = joinBytes(hexToBytes(v.nonce), hexToBytes(v.ciphertext), hexToBytes(v.tag));
    expect(bytesToHex(openXChaCha(hexToBytes(v.key), hexToBytes(v.aad), sealed))).toBe(v.plaintext);
  });
});

describe("small-order X25519 keys", () => {
  const recipient = newIdentity();
  const sender = newDhKeyPair();

  it.each(lowOrderPoints)("refuses $name in an agreement", ({ u }) => {
    expect(() => x25519Agree(secureRandom(32), u)).toThrow("Rejected X25519 public key");
  });

  it.each(lowOrderPoints)("refuses to seal to or open from $name", ({ u }) => {
    // The recipient's separate dh key, the X25519 half of its X-Wing key, and the sender key given to openBox.
    const badDh = { kem: recipient.public.kem, dh: u };
    const badKem = { kem: joinBytes(recipient.public.kem.subarray(0, 1184), u), dh: recipient.public.dh };
    expect(() => sealBox(badDh, sender, "c", Uint8Array.of(1))).toThrow("Rejected X25519 public key");
    expect(() => sealBox(badKem, sender, "c", Uint8Array.of(1))).toThrow("invalid private or public key received");
    const box = sealBox(recipient.public, sender, "c", Uint8Array.of(1));
    expect(() => openBox(recipient, u, "c", box)).toThrow("Rejected X25519 public key");
    // A KEM ciphertext whose ephemeral X25519 key is small-order.
    const raw = decodeBase64(box.slice(3));
    raw.set(u, 1088);
    expect(() => openBox(recipient, sender.public, "c", "s1." + encodeBase64(raw))).toThrow(
      "invalid private or public key received",
    );
  });
});

describe("identities", () => {
  it("derives the same account identity from the same key text, and unrelated ones from others", () => {
    const key = newDataKey();
    const again = dataKeyFromText(key.key);
    expect(publicKeyText(identityForKey(again).public)).toBe(publicKeyText(identityForKey(key).public));
    expect(identityForKey(newDataKey()).public.dh).not.toEqual(identityForKey(key).public.dh);
  });

  it("computes an account identity once per key", () => {
    const key = newDataKey();
    expect(identityForKey(key)).toBe(identityForKey(key));
    expect(identityDhPair(key)).toEqual({
      secret: identityForKey(key).dhSecret,
      public: identityForKey(key).public.dh,
    });
  });

  it("keeps its own copies of the secrets it was made from", () => {
    const seed = secureRandom(32);
    const identity = makeIdentity(seed, secureRandom(32));
    seed.fill(0);
    expect(identity.kemSeed).not.toEqual(seed);
    expect(identity.public.kem).toEqual(xwingPublicKey(identity.kemSeed));
  });
});

describe("public key texts", () => {
  const identity = newIdentity();
  const text = publicKeyText(identity.public);

  it("are 1,669 characters and parse back", () => {
    expect(text).toHaveLength(1_669);
    expect(parsePublicKey(text)).toEqual(identity.public);
    expect(parsePublicKey(text + ".anything after a second dot")).toEqual(identity.public);
  });

  it.each([
    ["a dh part of 31 bytes", () => text.slice(0, 1_625) + encodeBase64(identity.public.dh.subarray(0, 31))],
    ["no dh part", () => text.slice(0, 1_624)],
    ["a short kem part", () => text.slice(4)],
    ["an empty text", () => ""],
  ])("refuse %s", (_, make) => {
    expect(() => parsePublicKey(make())).toThrow("Invalid public key");
  });

  it("refuse a character outside the alphabet", () => {
    expect(() => parsePublicKey(text.replace(".", ".-"))).toThrow("Invalid base64");
  });
});

describe("sealed boxes", () => {
  const recipient = newIdentity();
  const sender = newDhKeyPair();
  const context = "dorvalin/pair/v1|user|pairing";
  const message = encodeUtf8("a secret for one device");

  it("open with the right identity, sender and context", () => {
    expect(openBox(recipient, sender.public, context, sealBox(recipient.public, sender, context, message))).toEqual(
      message,
    );
  });

  it.each([
    [54, 1_623],
    [32, 1_595],
    [0, 1_551],
  ])("of %i bytes are %i characters", (n, length) => {
    expect(sealBox(recipient.public, sender, context, new Uint8Array(n))).toHaveLength(length);
  });

  it("fail for another context, sender, recipient or any altered byte", () => {
    const box = sealBox(recipient.public, sender, context, message);
    expect(() => openBox(recipient, sender.public, context + "x", box)).toThrow("invalid tag");
    expect(() => openBox(recipient, newDhKeyPair().public, context, box)).toThrow("invalid tag");
    expect(() => openBox(newIdentity(), sender.public, context, box)).toThrow("invalid tag");
    const raw = decodeBase64(box.slice(3));
    for (const at of [0, 1_119, 1_120, 1_143, raw.length - 1]) {
      const bent = raw.slice();
      bent[at]! ^= 0x10;
      expect(() => openBox(recipient, sender.public, context, "s1." + encodeBase64(bent))).toThrow("invalid tag");
    }
  });

  it("refuse other formats before decoding anything", () => {
    expect(() => openBox(recipient, sender.public, context, "s2.!!!")).toThrow("Unknown box format");
    expect(() => openBox(recipient, sender.public, context, "s1.AAAA")).toThrow("Sealed box is too short");
  });

  it("differ every time and leave their inputs alone", () => {
    const before = [recipient.public.kem.slice(), sender.secret.slice(), message.slice()];
    expect(sealBox(recipient.public, sender, context, message)).not.toBe(
      sealBox(recipient.public, sender, context, message),
    );
    expect([recipient.public.kem, sender.secret, message]).toEqual(before);
  });
});
