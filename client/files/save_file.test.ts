import { describe, expect, it } from "vitest";
import { encryptBodyRange, encryptedFileSize, joinBytes, newFileCipher, SEALED_CHUNK } from "../crypto";
import type { ServiceClient } from "../service";
import { kOversizeMessage } from "./bounded_body";
import { downloadPlainFile, saveEncryptedFile, type SaveHost } from "./save_file";
import { sameBytes } from "./testing";

const client = {} as ServiceClient;
const cipher = newFileCipher();

function plainOf(size: number): Uint8Array {
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; i += 997) bytes[i] = i & 0xff;
  return bytes;
}

async function sealed(plain: Uint8Array): Promise<Uint8Array> {
  return encryptBodyRange(plain, cipher, 0, encryptedFileSize(plain.length));
}

/** An answer streaming `body` in reads of `read` bytes, optionally breaking after `breakAt` bytes. */
function answer(body: Uint8Array, options: { read?: number; breakAt?: number; status?: number; length?: string } = {}) {
  const read = options.read ?? 1_000_000;
  let at = 0;
  const stream = new ReadableStream<Uint8Array>({
    pull(controller) {
      if (options.breakAt !== undefined && at >= options.breakAt) {
        controller.error(new TypeError("network connection was lost"));
        return;
      }
      if (at >= body.length) {
        controller.close();
        return;
      }
      controller.enqueue(body.slice(at, at + read));
      at += read;
    },
  });
  const headers: Record<string, string> = options.length ? { "content-length": options.length } : {};
  return new Response(stream, { status: options.status ?? 200, headers });
}

function recordingHost() {
  const log: string[] = [];
  const appended: Uint8Array[] = [];
  const host: SaveHost = {
    begin: async (name) => (log.push(`begin ${name}`), "/d/x.bin"),
    append: async (_path, bytes) => {
      appended.push(bytes.slice());
      log.push(`append ${bytes.length}`);
    },
    finish: async (path) => (log.push("finish"), path),
    abort: async () => void log.push("abort"),
    download: async (url, name, size) => (log.push(`download ${url} ${name} ${size}`), "/d/plain.bin"),
  };
  return { host, log, appended };
}

function clip(size: number, overrides = {}) {
  return {
    id: "c1",
    encrypted: true,
    file: { name: "x.bin", mime: "application/octet-stream", size },
    fileCipher: cipher,
    ...overrides,
  };
}

async function save(size: number, response: Response) {
  const rec = recordingHost();
  const result = saveEncryptedFile(client, clip(size), {
    host: rec.host,
    fetchBody: async () => response,
    signedUrl: async () => "https://storage/x",
  });
  return { result, ...rec };
}

describe("saveEncryptedFile", () => {
  it.each([
    ["one full chunk", 4_194_288, [4_194_288]],
    ["one byte over a chunk", 4_194_289, [4_194_288, 1]],
    ["an empty file", 0, [0]],
    ["two and a half chunks in odd reads", 2 * 4_194_288 + 2_000_000, [4_194_288, 4_194_288, 2_000_000]],
  ])("saves %s with one append per chunk", async (_, size, appends) => {
    const plain = plainOf(size);
    const { result, log, appended } = await save(size, answer(await sealed(plain), { read: 777_777 }));
    await expect(result).resolves.toBe("/d/x.bin");
    expect(log).toEqual(["begin x.bin", ...appends.map((n) => `append ${n}`), "finish"]);
    expect(sameBytes(joinBytes(...appended), plain)).toBe(true);
  });

  it.each([
    // A cut at a chunk boundary leaves a final chunk that was not sealed as the last one.
    ["a body cut at a chunk boundary", async (b: Uint8Array) => answer(b.slice(0, SEALED_CHUNK)), /doesn't verify/],
    ["a connection lost mid-body", async (b: Uint8Array) => answer(b, { breakAt: 5_000_000 }), /connection was lost/],
    ["a flipped bit", async (b: Uint8Array) => answer(b.map((x, i) => (i === 10 ? x ^ 1 : x))), /doesn't verify/],
    [
      "a body longer than declared",
      async (b: Uint8Array) => answer(joinBytes(b, new Uint8Array(SEALED_CHUNK * 3))),
      kOversizeMessage,
    ],
  ])("gives the save up on %s, reporting no path", async (_, make, message) => {
    const size = 2 * 4_194_288 + 5;
    const { result, log } = await save(size, await make(await sealed(plainOf(size))));
    await expect(result).rejects.toThrow(message);
    expect(log.at(-1)).toBe("abort");
    expect(log).not.toContain("finish");
  });

  it("reads and decrypts the next chunk while the host writes one, and never has two appends out", async () => {
    const size = 3 * 4_194_288;
    const body = await sealed(plainOf(size));
    let read = 0;
    const counted = new Response(
      answer(body, { read: 777_777 }).body!.pipeThrough(
        new TransformStream<Uint8Array, Uint8Array>({
          transform(bytes, controller) {
            read += bytes.length;
            controller.enqueue(bytes);
          },
        }),
      ),
    );
    const rec = recordingHost();
    let out = 0;
    let mostOut = 0;
    const readWhenWritten: number[] = [];
    const host: SaveHost = {
      ...rec.host,
      append: async (path, bytes) => {
        mostOut = Math.max(mostOut, ++out);
        await new Promise((done) => setTimeout(done, 20));
        readWhenWritten.push(read);
        out -= 1;
        return rec.host.append(path, bytes);
      },
    };
    const env = { host, fetchBody: async () => counted, signedUrl: async () => "u" };
    await expect(saveEncryptedFile(client, clip(size), env)).resolves.toBe("/d/x.bin");
    expect(mostOut).toBe(1);
    // Written in order, each while the following chunk had already come in.
    expect(rec.log).toEqual(["begin x.bin", "append 4194288", "append 4194288", "append 4194288", "finish"]);
    expect(readWhenWritten[0]).toBeGreaterThanOrEqual(2 * SEALED_CHUNK);
    expect(readWhenWritten[1]).toBe(body.length);
  });

  it("a failed append gives the save up after it, with nothing appended past it", async () => {
    const size = 3 * 4_194_288;
    const rec = recordingHost();
    let appends = 0;
    const host: SaveHost = {
      ...rec.host,
      append: async (path, bytes) => {
        if (++appends === 2) throw "disk full";
        return rec.host.append(path, bytes);
      },
    };
    const response = answer(await sealed(plainOf(size)));
    const env = { host, fetchBody: async () => response, signedUrl: async () => "u" };
    await expect(saveEncryptedFile(client, clip(size), env)).rejects.toBe("disk full");
    expect(appends).toBe(2);
    expect(rec.log).toEqual(["begin x.bin", "append 4194288", "abort"]);
  });

  it("refuses a declared length above the file's encrypted size before saving anything", async () => {
    const { result, log } = await save(10, answer(new Uint8Array(26), { length: "10737418240" }));
    await expect(result).rejects.toThrow(kOversizeMessage);
    expect(log).toEqual([]);
  });

  it("fails with the status and begins no save when storage refuses", async () => {
    const { result, log } = await save(10, answer(new Uint8Array(0), { status: 404 }));
    await expect(result).rejects.toThrow("download failed (404)");
    expect(log).toEqual([]);
  });

  it("refuses a clip without a file key", async () => {
    const rec = recordingHost();
    const env = { host: rec.host, fetchBody: async () => answer(new Uint8Array()), signedUrl: async () => "u" };
    await expect(saveEncryptedFile(client, clip(1, { fileCipher: undefined }), env)).rejects.toThrow(
      "Not an encrypted file",
    );
  });
});

describe("downloadPlainFile", () => {
  it("has the host fetch the attachment URL under the file's name, capped at its size", async () => {
    const rec = recordingHost();
    const env = {
      host: rec.host,
      fetchBody: async () => answer(new Uint8Array()),
      signedUrl: async () => "https://s/a",
    };
    await expect(downloadPlainFile(client, { id: "p", file: { name: "a.txt", size: 12 } }, env)).resolves.toBe(
      "/d/plain.bin",
    );
    expect(rec.log).toEqual(["download https://s/a a.txt 12"]);
  });
});
