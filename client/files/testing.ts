// Test doubles of the edges the file road talks to: the service's upload
// operations and a storage that keeps what it is sent.
import type { ClipRecord, CompleteUploadBody, ServiceClient, UploadGrant } from "../service";
import { makeClipRecord } from "../service/testing";
import type { StorageAnswer, StorageBody, StorageTransport } from "./storage_put";

export async function bodyBytes(body: StorageBody): Promise<Uint8Array> {
  return body instanceof Uint8Array ? body.slice() : new Uint8Array(await body.arrayBuffer());
}

/** Byte equality without a diff of megabytes when it fails. */
export function sameBytes(a: Uint8Array | undefined, b: Uint8Array | undefined): boolean {
  return a !== undefined && b !== undefined && Buffer.compare(a, b) === 0;
}

export function fileClipRecord(id: string, overrides: Partial<ClipRecord> = {}): ClipRecord {
  return makeClipRecord({
    id,
    contentType: "file",
    file: { name: "encrypted", size: 1, mime: "application/octet-stream" },
    encrypted: true,
    ...overrides,
  });
}

/** The upload operations of a service that grants `grant` and logs every call in order. */
export function fakeUploadService(grant: UploadGrant) {
  const calls: string[] = [];
  let completed: CompleteUploadBody | undefined;
  const client = {
    requestUpload: async () => {
      calls.push("request");
      return grant;
    },
    uploadParts: async (body: { partNumbers: readonly number[] }) => {
      calls.push(`parts ${body.partNumbers.join(",")}`);
      return { parts: body.partNumbers.map((partNumber) => ({ partNumber, url: `mem://part/${partNumber}` })) };
    },
    completeUpload: async (body: CompleteUploadBody) => {
      calls.push("complete");
      completed = body;
      return { clip: fileClipRecord("new-clip", { content: body.encryptedMeta }) };
    },
    abortUpload: async () => {
      calls.push("abort");
    },
  } as unknown as ServiceClient;
  return { client, calls, completed: () => completed };
}

/**
 * A storage that answers each PUT with `answer(url, attempt)` (a status, or
 * a status and no ETag) and keeps the bytes of every attempt.
 */
export function memoryStorage(answer: (url: string, attempt: number) => number | StorageAnswer = () => 200) {
  const attempts = new Map<string, Uint8Array[]>();
  const transport: StorageTransport = async (url, body, _headers, onSent) => {
    const bytes = await bodyBytes(body);
    const sent = attempts.get(url) ?? [];
    sent.push(bytes);
    attempts.set(url, sent);
    onSent(bytes.length);
    const reply = answer(url, sent.length);
    return typeof reply === "number" ? { status: reply, etag: `"${url}#${sent.length}"` } : reply;
  };
  return { transport, attempts };
}

/** A storage PUT over the runtime's fetch, for runtimes without XMLHttpRequest; progress comes once, at the end. */
export const fetchTransport: StorageTransport = async (url, body, headers, onSent) => {
  try {
    const response = await fetch(url, { method: "PUT", body: body as BodyInit, headers: { ...headers } });
    await response.arrayBuffer();
    if (response.ok) onSent(body instanceof Blob ? body.size : body.length);
    return { status: response.status, etag: response.headers.get("etag") };
  } catch {
    return { status: 0, etag: null };
  }
};
