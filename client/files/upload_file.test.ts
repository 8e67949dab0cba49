import { describe, expect, it } from "vitest";
import { FakeClock, runToEnd } from "../base/testing";
import {
  decryptFileBody,
  encryptedFileSize,
  joinBytes,
  newDataKey,
  openFileMeta,
  PLAIN_CHUNK,
  SEALED_CHUNK,
  type FileCipher,
} from "../crypto";
import { ringOf } from "../crypto/testing";
import { decodeBase64 } from "../crypto";
import { kPartSizeMessage } from "./multipart_plan";
import { fakeUploadService, memoryStorage, sameBytes } from "./testing";
import { kMissingEtagMessage, uploadFile, type UploadSource } from "./upload_file";

const dataKey = newDataKey();

function sourceFile(size: number, name = "report.pdf", type = "application/pdf"): File {
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; i += 4096) bytes[i] = (i / 4096) & 0xff;
  return new File([bytes], name, { type });
}

function cipherOf(envelope: string): FileCipher {
  const meta = openFileMeta(ringOf(dataKey), envelope);
  return { key: decodeBase64(meta.key ?? ""), nonce: meta.nonce };
}

const multipart = (size: number, partCount: number, partSize = SEALED_CHUNK) => ({
  mode: "multipart",
  key: "user/obj",
  uploadId: "up-1",
  partSize,
  partCount,
  size,
});

describe("uploadFile, multipart", () => {
  it("sends parts that decrypt to the file, completes in finishing order with the sealed metadata", async () => {
    const file = sourceFile(10_000_000);
    const service = fakeUploadService(multipart(10_000_048, 3));
    const storage = memoryStorage();
    // Part 1 finishes last: its PUT waits for the other two.
    const slow = storage.transport;
    let others = 0;
    let release: () => void = () => undefined;
    const gate = new Promise<void>((done) => (release = done));
    const transport: typeof slow = async (url, ...rest) => {
      if (url.endsWith("/1")) await gate;
      const answer = await slow(url, ...rest);
      if (!url.endsWith("/1") && ++others === 2) release();
      return answer;
    };
    const progress: number[] = [];
    const answer = await uploadFile(service.client, file, "team:t1", (f) => progress.push(f), dataKey, { transport });

    expect(service.calls).toEqual(["request", "parts 1,2,3", "complete"]);
    const body = service.completed();
    expect(body).toMatchObject({ key: "user/obj", uploadId: "up-1", name: "encrypted", target: "all", teamId: "t1" });
    expect(body?.mime).toBe("application/octet-stream");
    expect(body?.parts?.map((p) => p.partNumber).at(-1)).toBe(1);
    expect(new Set(body?.parts?.map((p) => p.partNumber))).toEqual(new Set([1, 2, 3]));
    const meta = openFileMeta(ringOf(dataKey), body?.encryptedMeta ?? "");
    expect([meta.name, meta.mime, meta.size]).toEqual(["report.pdf", "application/pdf", 10_000_000]);

    const sent = [1, 2, 3].map((n) => storage.attempts.get(`mem://part/${n}`)?.[0] ?? new Uint8Array());
    expect(sent.map((s) => s.length)).toEqual([SEALED_CHUNK, SEALED_CHUNK, 10_000_048 - 2 * SEALED_CHUNK]);
    const plain = await decryptFileBody(cipherOf(body?.encryptedMeta ?? ""), joinBytes(...sent));
    expect(sameBytes(plain, new Uint8Array(await file.arrayBuffer()))).toBe(true);
    expect(progress.at(-1)).toBe(1);
    expect(answer.clip.id).toBe("new-clip");
  });

  it("parts of several chunks join to the file; the workers read and seal one chunk at a time between them", async () => {
    // Six chunks in parts of three, the last chunk short; both parts are under way at once.
    const size = 5 * PLAIN_CHUNK + 1_000;
    const file = sourceFile(size);
    const reads = { open: 0, most: 0, count: 0 };
    const counted: UploadSource = {
      size,
      slice: (start, end) => {
        const blob = file.slice(start, end);
        return Object.assign(blob, {
          arrayBuffer: async () => {
            reads.count += 1;
            reads.most = Math.max(reads.most, ++reads.open);
            try {
              await new Promise((done) => setTimeout(done, 5));
              return await Blob.prototype.arrayBuffer.call(blob);
            } finally {
              reads.open -= 1;
            }
          },
        });
      },
    };
    const service = fakeUploadService(multipart(encryptedFileSize(size), 2, 3 * SEALED_CHUNK));
    const storage = memoryStorage();
    await uploadFile(service.client, counted, "all", undefined, dataKey, { transport: storage.transport });
    expect(reads).toEqual({ open: 0, most: 1, count: 6 });
    const sent = [1, 2].map((n) => storage.attempts.get(`mem://part/${n}`)?.[0] ?? new Uint8Array());
    expect(sent.map((s) => s.length)).toEqual([3 * SEALED_CHUNK, encryptedFileSize(size) - 3 * SEALED_CHUNK]);
    const plain = await decryptFileBody(cipherOf(service.completed()?.encryptedMeta ?? ""), joinBytes(...sent));
    expect(sameBytes(plain, new Uint8Array(await file.arrayBuffer()))).toBe(true);
  }, 30_000);

  it("re-sends a part's very bytes after a 503 and completes", async () => {
    const service = fakeUploadService(multipart(5_000_016, 2));
    const storage = memoryStorage((url, attempt) => (url.endsWith("/2") && attempt < 3 ? 503 : 200));
    const clock = new FakeClock();
    const upload = uploadFile(service.client, sourceFile(5_000_000), "all", undefined, dataKey, {
      transport: storage.transport,
      clock,
    });
    await runToEnd(clock, upload);
    const tries = storage.attempts.get("mem://part/2") ?? [];
    expect(tries).toHaveLength(3);
    expect(sameBytes(tries[2], tries[0])).toBe(true);
    expect(service.calls.at(-1)).toBe("complete");
  });

  it.each([
    ["a 403, not retried", () => 403, "Upload failed (storage said 403)", 1],
    ["a 503 on every attempt", () => 503, "Upload failed (storage said 503)", 4],
    ["a 2xx without an ETag, at once", () => ({ status: 200, etag: null }), kMissingEtagMessage, 1],
    ["a lost connection", () => ({ status: 0, etag: null }), "Upload failed: connection lost", 4],
  ])("fails and aborts on %s", async (_, answer, message, tries) => {
    const service = fakeUploadService(multipart(5_000_016, 2));
    const storage = memoryStorage((url, attempt) => (url.endsWith("/2") ? answer() : attempt && 200));
    const clock = new FakeClock();
    const upload = uploadFile(service.client, sourceFile(5_000_000), "all", undefined, dataKey, {
      transport: storage.transport,
      clock,
    });
    await expect(runToEnd(clock, upload)).rejects.toThrow(message);
    expect(storage.attempts.get("mem://part/2")).toHaveLength(tries);
    expect(service.calls).toContain("abort");
    expect(service.calls).not.toContain("complete");
  });

  it.each([
    ["not a multiple of 4 MiB", 5_000_000, 2, kPartSizeMessage],
    ["of 0", 0, 0, kPartSizeMessage],
    ["with too few parts", SEALED_CHUNK, 1, "Server upload plan doesn't fit the file"],
  ])("refuses a part size %s before anything is sent", async (_, partSize, partCount, message) => {
    const service = fakeUploadService(multipart(5_000_016, partCount, partSize));
    const storage = memoryStorage();
    await expect(
      uploadFile(service.client, sourceFile(5_000_000), "all", undefined, dataKey, { transport: storage.transport }),
    ).rejects.toThrow(message);
    expect(service.calls).toEqual(["request"]);
    expect(storage.attempts.size).toBe(0);
  });
});

describe("uploadFile, single", () => {
  const single = { mode: "single" as const, url: "mem://whole", headers: { "x-amz-meta": "1" }, key: "user/one" };

  it("sends the whole body as a Blob with the grant's headers", async () => {
    const service = fakeUploadService(single);
    const storage = memoryStorage();
    let headersSeen: unknown;
    let isBlob = false;
    const file = sourceFile(9_000_000, "", "");
    await uploadFile(service.client, file, "desktop", undefined, dataKey, {
      transport: (url, body, headers, onSent) => {
        headersSeen = headers;
        isBlob = body instanceof Blob;
        return storage.transport(url, body, headers, onSent);
      },
    });
    expect(isBlob).toBe(true);
    expect(headersSeen).toEqual(single.headers);
    const body = service.completed();
    expect(body).toMatchObject({ key: "user/one", target: "desktop" });
    expect(body).not.toHaveProperty("uploadId");
    expect(body).not.toHaveProperty("teamId");
    const meta = openFileMeta(ringOf(dataKey), body?.encryptedMeta ?? "");
    expect([meta.name, meta.mime]).toEqual(["file", "application/octet-stream"]);
    const sent = storage.attempts.get("mem://whole")?.[0] ?? new Uint8Array();
    const plain = await decryptFileBody(cipherOf(body?.encryptedMeta ?? ""), sent);
    expect(sameBytes(plain, new Uint8Array(await file.arrayBuffer()))).toBe(true);
  });

  it("does not abort when the single PUT is refused", async () => {
    const service = fakeUploadService(single);
    const storage = memoryStorage(() => 403);
    await expect(
      uploadFile(service.client, sourceFile(10), "all", undefined, dataKey, { transport: storage.transport }),
    ).rejects.toThrow("Upload failed (storage said 403)");
    expect(service.calls).toEqual(["request"]);
  });
});

describe("uploadFile, file checks", () => {
  const sized = (name: string, size: number) => ({ name, type: "", size, slice: () => new Blob() }) as unknown as File;
  it.each([
    [sized("a.txt", 0), "a.txt is empty"],
    [sized("", 0), "That file is empty"],
    [sized("big.iso", 10_737_418_241), "big.iso is too big (max 10.00 GB)"],
    [sized("", 10_737_418_241), "That file is too big (max 10.00 GB)"],
  ])("refuses %o before any request", async (file, message) => {
    const service = fakeUploadService({ mode: "single", url: "", headers: {}, key: "" });
    await expect(uploadFile(service.client, file, "all", undefined, dataKey)).rejects.toThrow(message);
    expect(service.calls).toEqual([]);
  });

  it("accepts exactly 10 GiB as far as the size check goes", async () => {
    const service = fakeUploadService({ mode: "multipart", key: "k", uploadId: "u", partSize: 0, partCount: 0 });
    await expect(uploadFile(service.client, sized("x", 10_737_418_240), "all", undefined, dataKey)).rejects.toThrow(
      kPartSizeMessage,
    );
    expect(service.calls).toEqual(["request"]);
  });
});
