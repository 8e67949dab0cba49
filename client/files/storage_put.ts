// One HTTP PUT of a body to a pre-signed storage URL.
import { ApiError } from "../service";

export type Progress = (fraction: number) => void;
export type BytesSent = (bytes: number) => void;

/** A body for storage: bytes in memory, or a Blob the engine streams from. */
export type StorageBody = Uint8Array | Blob;

export interface StorageAnswer {
  /** The final HTTP status; 0 when the request failed without one. */
  readonly status: number;
  readonly etag: string | null;
}

/** Sends one PUT and reports bytes sent; resolves with the answer, never rejects. */
export type StorageTransport = (
  url: string,
  body: StorageBody,
  headers: Readonly<Record<string, string>>,
  onSent: BytesSent,
) => Promise<StorageAnswer>;

/** The engine's XMLHttpRequest, the one request API that reports upload progress. */
export const xhrTransport: StorageTransport = (url, body, headers, onSent) =>
  new Promise((done) => {
    const request = new XMLHttpRequest();
    request.open("PUT", url);
    for (const [name, value] of Object.entries(headers)) request.setRequestHeader(name, value);
    request.upload.onprogress = (event) => onSent(event.loaded);
    request.onload = () => done({ status: request.status, etag: request.getResponseHeader("ETag") });
    request.onerror = () => done({ status: 0, etag: null });
    request.onabort = () => done({ status: 0, etag: null });
    request.send(body as XMLHttpRequestBodyInit);
  });

/**
 * Sends `body` to `url` with `headers`; gives the answer's ETag, or "" when
 * it has none. Fails with an ApiError: "Upload failed (storage said <status>)"
 * for a status outside 200 … 299, "Upload failed: connection lost" when no
 * status arrived. No time limit.
 */
export async function putToStorage(
  url: string,
  body: StorageBody,
  headers: Readonly<Record<string, string>>,
  onProgress: BytesSent,
  transport: StorageTransport = xhrTransport,
): Promise<string> {
  const answer = await transport(url, body, headers, onProgress);
  if (answer.status === 0) throw new ApiError("Upload failed: connection lost", 0, "network");
  if (answer.status < 200 || answer.status > 299) {
    throw new ApiError(`Upload failed (storage said ${answer.status})`, answer.status, "upload_failed");
  }
  return answer.etag ?? "";
}
