// The file road against the real service binary and its storage, through a
// loopback proxy that can fail storage requests.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { FakeClock, runToEnd } from "../base/testing";
import {
  decodeBase64,
  decryptFileBody,
  identityForKey,
  newDataKey,
  openFileMeta,
  publicKeyText,
  type FileCipher,
} from "../crypto";
import { ringOf } from "../crypto/testing";
import { AuthClient, ServiceClient, type ClipRecord, type UploadPartsBody } from "../service";
import { startService, type RunningService } from "../test/service_process";
import { migrateFile } from "./migrate_file";
import { Previews } from "./previews";
import { saveEncryptedFile } from "./save_file";
import { sendFile } from "./send_file";
import { startStorageProxy, type StorageProxy } from "./storage_proxy";
import { fetchTransport, sameBytes } from "./testing";
import { uploadFile } from "./upload_file";
import { createUploadQueue } from "./upload_queue";

const MiB = 1_048_576;
const deps = { transport: fetchTransport };
const dataKey = newDataKey();

/** A ServiceClient that also logs the upload calls it makes. */
class LoggingClient extends ServiceClient {
  readonly calls: string[] = [];
  override uploadParts(body: UploadPartsBody) {
    this.calls.push(`parts ${body.partNumbers[0]}-${body.partNumbers.at(-1)}`);
    return super.uploadParts(body);
  }
  override abortUpload(key: string, uploadId: string) {
    this.calls.push("abort");
    return super.abortUpload(key, uploadId);
  }
}

function bytesOf(size: number, seed: number): Uint8Array<ArrayBuffer> {
  const bytes = new Uint8Array(size);
  let x = seed;
  for (let i = 0; i < size; i += 8) {
    x = (x * 1103515245 + 12345) >>> 0;
    bytes[i] = x & 0xff;
  }
  return bytes;
}

let service: RunningService;
let proxy: StorageProxy;
let client: LoggingClient;
let token = "";
const email = "files@example.com";

beforeAll(async () => {
  proxy = await startStorageProxy();
  service = await startService({
    args: ["--single-max", String(MiB), "--part-size", String(4 * MiB), "--public-url", proxy.origin],
  });
  proxy.target = service.baseUrl;
  const signed = await new AuthClient(service.baseUrl).signup({
    email,
    password: "correct horse battery",
    deviceType: "desktop",
  });
  token = signed?.token ?? "";
  client = new LoggingClient({ apiUrl: service.baseUrl, token });
  await client.e2ee.registerKey({ keyId: dataKey.keyId, publicKey: publicKeyText(identityForKey(dataKey).public) });
}, 30_000);

afterAll(async () => {
  await service?.stop();
  await proxy?.close();
});

beforeEach(() => {
  client.calls.length = 0;
  proxy.log.length = 0;
  proxy.inject = () => undefined;
  proxy.rewrite = (_, answer) => answer;
});

function cipherOf(clip: ClipRecord): { cipher: FileCipher; name: string; mime: string; size: number } {
  const meta = openFileMeta(ringOf(dataKey), clip.content);
  return { cipher: { key: decodeBase64(meta.key ?? ""), nonce: meta.nonce }, ...meta };
}

async function downloaded(clip: ClipRecord): Promise<Uint8Array> {
  const link = await client.fileUrl(clip.id, "attachment");
  const response = await fetch(link?.url ?? "");
  expect(response.status).toBe(200);
  return decryptFileBody(cipherOf(clip).cipher, new Uint8Array(await response.arrayBuffer()));
}

const isPart = (path: string, partNumber: number) => new RegExp(`[?&]part=${partNumber}(&|$)`).test(path);
const partPuts = (partNumber?: number) =>
  proxy.log.filter((r) => r.method === "PUT" && (partNumber === undefined || isPart(r.path, partNumber)));

describe("uploads against the real service", () => {
  it("sends a file of 26 parts in two batches of URLs and it comes back byte-exact with its metadata", async () => {
    const source = bytesOf(26 * 4 * MiB - 1000, 1);
    const file = new File([source], "big.bin", { type: "application/x-test" });
    const answer = await uploadFile(client, file, "desktop", undefined, dataKey, deps);
    expect(client.calls).toEqual(["parts 1-24", "parts 25-26"]);
    expect(partPuts()).toHaveLength(26);
    expect(answer.clip).toMatchObject({ target: "desktop", encrypted: true, contentType: "file" });
    expect(answer.clip.file).toMatchObject({ name: "encrypted", mime: "application/octet-stream" });
    const meta = cipherOf(answer.clip);
    expect([meta.name, meta.mime, meta.size]).toEqual(["big.bin", "application/x-test", source.length]);
    expect(sameBytes(await downloaded(answer.clip), source)).toBe(true);
  }, 60_000);

  it("sends a small file in one PUT", async () => {
    const source = bytesOf(200_000, 2);
    const answer = await uploadFile(
      client,
      new File([source], "s.txt", { type: "text/plain" }),
      "all",
      undefined,
      dataKey,
      deps,
    );
    expect(partPuts()).toHaveLength(1);
    expect(client.calls).toEqual([]);
    expect(sameBytes(await downloaded(answer.clip), source)).toBe(true);
  }, 30_000);

  it("retries a storage 503 and completes", async () => {
    let failures = 0;
    proxy.inject = (r) => (r.method === "PUT" && isPart(r.path, 2) && failures++ < 2 ? 503 : undefined);
    const source = bytesOf(9 * MiB, 3);
    const clock = new FakeClock();
    const upload = uploadFile(client, new File([source], "r.bin"), "all", undefined, dataKey, { ...deps, clock });
    const answer = await runToEnd(clock, upload);
    expect(partPuts(2)).toHaveLength(3);
    expect(sameBytes(await downloaded(answer.clip), source)).toBe(true);
  }, 30_000);

  it("does not retry a 403, aborts the upload, and the storage forgets it", async () => {
    proxy.inject = (r) => (r.method === "PUT" && isPart(r.path, 2) ? 403 : undefined);
    const before = (await client.list())?.clips.length;
    await expect(
      uploadFile(client, new File([bytesOf(9 * MiB, 4)], "f.bin"), "all", undefined, dataKey, deps),
    ).rejects.toThrow("Upload failed (storage said 403)");
    expect(partPuts(2)).toHaveLength(1);
    expect(client.calls).toContain("abort");
    expect((await client.list())?.clips.length).toBe(before);
  }, 30_000);

  it("refuses a grant whose part size does not fit encrypted chunks, before any part URL", async () => {
    proxy.rewrite = (path, answer) =>
      path === "/api/clips/uploads" ? { ...(answer as object), partSize: 5_000_000 } : answer;
    const viaProxy = new LoggingClient({ apiUrl: proxy.origin, token });
    await expect(
      uploadFile(viaProxy, new File([bytesOf(9 * MiB, 5)], "p.bin"), "all", undefined, dataKey, deps),
    ).rejects.toThrow("Server part size doesn't fit encrypted chunks");
    expect(viaProxy.calls).toEqual([]);
    expect(partPuts()).toHaveLength(0);
  }, 30_000);

  it("runs the queue one file at a time and goes on after a failure", async () => {
    const toasts: string[] = [];
    const added: ClipRecord[] = [];
    let idle: () => void = () => undefined;
    const emptied = new Promise<void>((done) => (idle = done));
    const queue = createUploadQueue({
      sendFile: (file, target, progress) =>
        sendFile(file, target, progress, {
          client,
          keys: () => ringOf(dataKey),
          store: { upsert: (record) => void added.push(record) },
          deps,
        }),
      toast: (text) => toasts.push(text),
      refreshAccount: () => idle(),
    });
    queue.add(
      [new File([bytesOf(10, 6)], "one.txt"), new File([], "empty.txt"), new File([bytesOf(2 * MiB, 7)], "three.bin")],
      "all",
    );
    await emptied;
    expect(toasts).toEqual(["couldn't send empty.txt: empty.txt is empty"]);
    expect(added.map((c) => cipherOf(c).name)).toEqual(["one.txt", "three.bin"]);
  }, 30_000);
});

describe("retrieval against the real service", () => {
  it("previews and saves an encrypted file from storage", async () => {
    const source = bytesOf(5 * MiB + 3, 8);
    const { clip } = await uploadFile(
      client,
      new File([source], "pic.png", { type: "image/png" }),
      "all",
      undefined,
      dataKey,
      deps,
    );
    const display = {
      id: clip.id,
      encrypted: true,
      file: { name: "pic.png", mime: "image/png", size: source.length },
      fileCipher: cipherOf(clip).cipher,
    };
    const blobs = new Map<string, Blob>();
    const previews = new Previews({
      signedUrl: async (c, id) => (await c.fileUrl(id, "attachment"))?.url ?? "",
      fetchBody: (url) => fetch(url),
      createUrl: (blob) => (blobs.set("blob:1", blob), "blob:1"),
      revokeUrl: () => undefined,
      budget: 1 << 30,
    });
    const url = await previews.url(client, display);
    expect(sameBytes(new Uint8Array(await (blobs.get(url) as Blob).arrayBuffer()), source)).toBe(true);

    const appended: Uint8Array[] = [];
    const path = await saveEncryptedFile(client, display, {
      host: {
        begin: async () => "/d/pic.png",
        append: async (_p, bytes) => void appended.push(bytes.slice()),
        finish: async (p) => p,
        abort: async () => null,
        download: async () => "",
      },
      fetchBody: (u) => fetch(u),
      signedUrl: async (c, id) => (await c.fileUrl(id, "attachment"))?.url ?? "",
    });
    expect(path).toBe("/d/pic.png");
    expect(appended.map((a) => a.length)).toEqual([4_194_288, source.length - 4_194_288]);
  }, 30_000);

  it("migrates a pinned plain file clip to an encrypted one and removes the old", async () => {
    const source = bytesOf(3 * MiB + 5, 9);
    const path = join(service.dataDir, "plain-seed.bin");
    writeFileSync(path, source);
    const oldId = await service.admin("seed-plain-file", email, path, "--mime", "application/zip");
    const old = (await client.setPinned(oldId, true))?.clip as ClipRecord;
    expect(old.encrypted).toBe(false);
    const answer = await migrateFile(client, old, dataKey, {
      fetchBody: (u) => fetch(u),
      signedUrl: async (c, id) => (await c.fileUrl(id, "attachment"))?.url ?? "",
      deps,
    });
    const clips = (await client.list())?.clips ?? [];
    expect(clips.some((c) => c.id === oldId)).toBe(false);
    const fresh = clips.find((c) => c.id === answer?.clip.id);
    expect(fresh).toMatchObject({ encrypted: true, isPinned: true, target: old.target });
    const meta = cipherOf(fresh as ClipRecord);
    expect([meta.name, meta.mime, meta.size]).toEqual([old.file?.name, "application/zip", source.length]);
    expect(sameBytes(await downloaded(fresh as ClipRecord), source)).toBe(true);
  }, 30_000);
});
