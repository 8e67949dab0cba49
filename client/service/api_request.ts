import { ApiError, unreachableError } from "./api_error";
import { kLimits } from "./limits";

/** The subset of `fetch` the client needs; tests and callers may pass their own. */
export type FetchFn = (url: string, init: RequestInit) => Promise<Response>;

export type HttpMethod = "GET" | "POST" | "PUT" | "PATCH" | "DELETE";

// Resolved at call time, and never called as a method of another object:
// browsers refuse a `fetch` whose receiver is not the window.
export const defaultFetch: FetchFn = (url, init) => globalThis.fetch(url, init);

/** Joins a base URL and an "/api/..." path with exactly one "/" between them. */
export function joinUrl(baseUrl: string, path: string): string {
  return baseUrl.replace(/\/+$/, "") + path;
}

/** The most an answer may hold: far above any record or error the service sends. */
export const kAnswerMax = 4 * 1024 * 1024;

/**
 * The most a page of clips may hold: every record of the longest page at the
 * longest envelope and file metadata, with room for the other members. Pages
 * are the one answer whose legitimate size grows with what users copy.
 */
export const kPageAnswerMax = kLimits.changePageMax * (kLimits.clipEnvelopeMax + kLimits.fileMetaEnvelopeMax + 4096);

export const kAnswerTooLargeMessage = "The server's answer is too large";

/**
 * Runs one service call. Resolves with the parsed JSON answer, or undefined
 * for a 204 and for a body that is empty or not JSON. Rejects only with
 * ApiError: "Server unreachable" (status 0, `network`) when no complete answer
 * arrived, "The server's answer is too large" (`http_error`, with the status)
 * for a successful answer of more than `maxBytes`, otherwise the service's
 * error for a status outside 200 … 299 (an error body over `maxBytes` is not
 * read). `body` undefined sends no body and no Content-Type; members of
 * `body` whose value is undefined are left out of the JSON text.
 */
export async function apiRequest(
  baseUrl: string,
  token: string | undefined,
  path: string,
  method: HttpMethod,
  body?: unknown,
  fetchFn: FetchFn = defaultFetch,
  maxBytes: number = kAnswerMax,
): Promise<unknown> {
  const headers: Record<string, string> = {};
  if (token) headers["Authorization"] = `Bearer ${token}`;
  const init: RequestInit = { method, headers };
  if (body !== undefined) {
    headers["Content-Type"] = "application/json";
    init.body = JSON.stringify(body);
  }

  let response: Response;
  try {
    response = await fetchFn(joinUrl(baseUrl, path), init);
  } catch {
    throw unreachableError();
  }
  if (response.status === 204) return undefined;

  const ok = response.status >= 200 && response.status <= 299;
  let text: string | undefined;
  try {
    text = await readText(response, maxBytes);
  } catch (error) {
    // A success whose body was cut off must not pass as "no result"; an error
    // status has already said what the caller needs to know.
    if (ok)
      throw error === kTooLarge
        ? new ApiError(kAnswerTooLargeMessage, response.status, "http_error")
        : unreachableError();
  }
  const parsed = parseJson(text);
  if (ok) return parsed;
  throw errorFromAnswer(response.status, parsed);
}

const kTooLarge = Symbol("too large");

/**
 * The body as text, read no further than `maxBytes`: a broken or hostile
 * service cannot make the page hold an endless answer. Throws `kTooLarge`
 * past the bound, whatever Content-Length claimed.
 */
async function readText(response: Response, maxBytes: number): Promise<string> {
  const declared = response.headers.get("content-length");
  const reader = response.body?.getReader();
  if (declared !== null && Number(declared) > maxBytes) {
    reader?.cancel().catch(() => undefined);
    throw kTooLarge;
  }
  if (!reader) return "";
  const decoder = new TextDecoder();
  let text = "";
  let total = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return text + decoder.decode();
      total += value.length;
      if (total > maxBytes) throw kTooLarge;
      text += decoder.decode(value, { stream: true });
    }
  } finally {
    reader.cancel().catch(() => undefined);
  }
}

function parseJson(text: string | undefined): unknown {
  if (!text) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

function errorFromAnswer(status: number, body: unknown): ApiError {
  const error = isObject(body) && isObject(body["error"]) ? body["error"] : {};
  const message = nonEmptyText(error["message"]) ?? `HTTP ${status}`;
  const code = nonEmptyText(error["code"]) ?? "http_error";
  return new ApiError(message, status, code);
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function nonEmptyText(value: unknown): string | undefined {
  return typeof value === "string" && value !== "" ? value : undefined;
}

/** `apiRequest` with its base URL, token and fetch function bound. */
export type Requester = <T>(
  path: string,
  method: HttpMethod,
  body?: unknown,
  maxBytes?: number,
) => Promise<T | undefined>;

export function makeRequester(baseUrl: string, token: string | undefined, fetchFn: FetchFn): Requester {
  return <T>(path: string, method: HttpMethod, body?: unknown, maxBytes?: number) =>
    apiRequest(baseUrl, token, path, method, body, fetchFn, maxBytes) as Promise<T | undefined>;
}

/** A path parameter as one URL segment, so no value can reach another endpoint. */
export function segment(value: string): string {
  return encodeURIComponent(value);
}
