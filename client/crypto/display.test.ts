import { describe, expect, it } from "vitest";
import { encodeBase64 } from "./base64";
import { newDataKey, newKeySet } from "./data-key";
import { type SealedClip, decryptForDisplay } from "./display";
import { encryptClipText, sealEnvelope } from "./envelope";
import { newFileCipher } from "./file";
import { fileMetaEnvelope } from "./ring";
import { legacyEnvelope, ringOf } from "./testing";

const account = newDataKey();
const stranger = newDataKey();
const ring = ringOf(account);

const clip = (over: Partial<SealedClip> & Record<string, unknown>) => ({
  id: "0b6f5c1e-6a59-4a53-9a43-5a3c7d2b9e10",
  content: "",
  contentType: "text",
  encrypted: true,
  file: null,
  rev: 3,
  isPinned: false,
  ...over,
});
const encryptedText = (text: string, kind: "text" | "link" | "code") =>
  clip({ content: encryptClipText(account, text, kind).content });

describe("decryptForDisplay of text clips", () => {
  it("returns plain records untouched", () => {
    const plain = clip({ content: "hello", encrypted: false });
    expect(decryptForDisplay(plain, ring)).toBe(plain);
  });

  it.each(["text", "link", "code"] as const)("shows a %s clip with its kind", (kind) => {
    const shown = decryptForDisplay(encryptedText("www.example.org", kind), ring);
    expect(shown).toMatchObject({ content: "www.example.org", contentType: kind, rev: 3, isPinned: false });
    expect(shown.locked).toBeUndefined();
  });

  it("shows an unknown kind as text", () => {
    const shown = decryptForDisplay(clip({ content: sealEnvelope(account, { k: "image", x: "pic?" }) }), ring);
    expect(shown).toMatchObject({ content: "pic?", contentType: "text" });
  });

  it("shows an e1: clip with its stored type", () => {
    const shown = decryptForDisplay(
      clip({ content: legacyEnvelope(account, "from before"), contentType: "link" }),
      ringOf(stranger, account),
    );
    expect(shown).toMatchObject({ content: "from before", contentType: "link" });
  });

  it.each([
    ["an empty ring", encryptedText("x", "text"), newKeySet(), "Encrypted clip"],
    ["an e1: clip and an empty ring", clip({ content: legacyEnvelope(account, "x") }), newKeySet(), "Encrypted clip"],
    [
      "a key the ring lacks",
      encryptedText("x", "text"),
      ringOf(stranger),
      "Encrypted with a key this device doesn't have",
    ],
    [
      "an e1: clip no key opens",
      clip({ content: legacyEnvelope(account, "x") }),
      ringOf(stranger),
      "Couldn't decrypt this clip",
    ],
    [
      "a payload without text",
      clip({ content: sealEnvelope(account, { k: "text" }) }),
      ring,
      "Couldn't decrypt this clip",
    ],
    ["a payload that is not JSON", clip({ content: sealEnvelope(account, "{") }), ring, "Couldn't decrypt this clip"],
    [
      "a damaged envelope",
      clip({ content: encryptedText("x", "text").content.slice(0, -8) + "AAAAAAA=" }),
      ring,
      "Couldn't decrypt this clip",
    ],
    ["plain text marked encrypted", clip({ content: "not an envelope" }), ring, "Couldn't decrypt this clip"],
    ["content that is not text at all", clip({ content: 42 as unknown as string }), ring, "Couldn't decrypt this clip"],
  ])("locks the clip for %s, keeping the service's other members", (_, record, keys, shown) => {
    const result = decryptForDisplay(record, keys);
    expect(result).toEqual({ ...record, content: shown, locked: true });
  });
});

describe("decryptForDisplay of file clips", () => {
  const placeholder = { name: "encrypted", size: 4_242, mime: "application/octet-stream" };
  const fileClip = (content: string) => clip({ content, contentType: "file", file: placeholder });

  it("shows the real name, type and size, and hands over the file cipher", () => {
    const cipher = newFileCipher();
    const shown = decryptForDisplay(fileClip(fileMetaEnvelope(account, cipher, "cat.webp", "image/webp", 4_200)), ring);
    expect(shown).toMatchObject({
      content: "cat.webp",
      contentType: "image",
      file: { name: "cat.webp", mime: "image/webp", size: 4_200 },
      fileCipher: { key: cipher.key, nonce: cipher.nonce },
    });
  });

  it("shows pictures outside the five image types as files", () => {
    const shown = decryptForDisplay(
      fileClip(fileMetaEnvelope(account, newFileCipher(), "a.svg", "image/svg+xml", 1)),
      ring,
    );
    expect(shown.contentType).toBe("file");
  });

  it("falls back to the data key's enc when the metadata has no file key", () => {
    const meta = { name: "old.txt", mime: "text/plain", size: 3, nonce: encodeBase64(new Uint8Array(8)) };
    for (const key of [undefined, ""]) {
      const shown = decryptForDisplay(fileClip(sealEnvelope(account, { ...meta, key })), ring);
      expect(shown.fileCipher?.key).toEqual(account.enc);
    }
  });

  it("keeps a locked file's service members", () => {
    const record = fileClip(fileMetaEnvelope(stranger, newFileCipher(), "a", "b/c", 1));
    expect(decryptForDisplay(record, ring)).toEqual({
      ...record,
      content: "Encrypted with a key this device doesn't have",
      locked: true,
    });
  });

  it.each([
    ["a file key that is not 32 bytes", { name: "a", mime: "b/c", size: 1, nonce: "AAAAAAAAAAA=", key: "AAAA" }],
    ["a key that is not base64", { name: "a", mime: "b/c", size: 1, nonce: "AAAAAAAAAAA=", key: "!!" }],
    ["no name", { mime: "b/c", size: 1, nonce: "AAAAAAAAAAA=" }],
    ["a negative size", { name: "a", mime: "b/c", size: -1, nonce: "AAAAAAAAAAA=" }],
    ["an array", [1, 2]],
  ])("locks metadata with %s", (_, meta) => {
    const shown = decryptForDisplay(fileClip(sealEnvelope(account, meta)), ring);
    expect(shown).toMatchObject({ content: "Couldn't decrypt this clip", locked: true, file: placeholder });
  });
});

describe("decryptForDisplay leaves its inputs alone", () => {
  it("changes neither the record nor the ring", () => {
    const records = [
      encryptedText("abc", "code"),
      clip({
        content: fileMetaEnvelope(account, newFileCipher(), "f", "image/png", 9),
        file: { name: "encrypted", size: 1, mime: "x/y" },
      }),
      clip({ content: "junk" }),
    ];
    const before = structuredClone(records);
    const byIdBefore = [...ring.byId.entries()];
    for (const record of records) decryptForDisplay(record, ring);
    expect(records).toEqual(before);
    expect([...ring.byId.entries()]).toEqual(byIdBefore);
  });
});
