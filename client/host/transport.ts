// The transport of host commands: a POST to the host's bridge scheme per
// call, or for raw bodies the host's bulk road where it offers one
// (bulk_road.ts), which answers in the same shape. JSON arguments travel as
// an application/json body; raw bytes as an application/octet-stream body
// with request headers. A 200 answer carries
// the JSON result, or raw bytes typed application/octet-stream, which
// arrive as a Blob; any other status carries the host's error text, which
// becomes the rejection value of the call (a plain string).
import { releaseBytes } from "../base";

import { bulkRoadFetch, pageBulkRoad } from "./bulk_road";

export const BRIDGE_ORIGIN = "vemtra-ipc://localhost";
const kRawType = "application/octet-stream";

export type FetchLike = (url: string, init: RequestInit) => Promise<Response>;

export interface Bridge {
  invoke<T = unknown>(command: string, args?: object): Promise<T>;
  invokeRaw<T = unknown>(command: string, body: Uint8Array, headers?: Readonly<Record<string, string>>): Promise<T>;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** The most of a raw answer the page holds before handing it to the engine's Blob store. */
export const kAnswerPiece = 1024 * 1024;

/**
 * A raw answer as a Blob, its bytes handed to the engine's Blob store a
 * piece at a time as they arrive, so the page never holds the whole answer:
 * `response.blob()` gathers all of it, joins it into one more copy and makes
 * a third to pass it on, three times a 32 MiB picture in the page at once.
 */
async function blobInPieces(response: Response): Promise<Blob> {
  const pieces: Blob[] = [];
  let chunks: Uint8Array<ArrayBuffer>[] = [];
  let held = 0;
  const handOver = () => {
    if (held > 0) pieces.push(new Blob(chunks));
    // Freed now rather than whenever the collector comes: a chunk is a few
    // KiB, and a picture leaves thousands. A chunk that is a window on a
    // larger buffer may share it with chunks still to come.
    for (const chunk of chunks) if (chunk.byteLength === chunk.buffer.byteLength) releaseBytes(chunk);
    chunks = [];
    held = 0;
  };
  const reader = response.body?.getReader();
  for (let read = await reader?.read(); read && !read.done; read = await reader?.read()) {
    chunks.push(read.value as Uint8Array<ArrayBuffer>);
    held += read.value.byteLength;
    if (held >= kAnswerPiece) handOver();
  }
  handOver();
  return new Blob(pieces, { type: kRawType });
}

export function createBridge(fetchImpl: FetchLike): Bridge {
  async function call<T>(command: string, body: BodyInit, headers: Record<string, string>): Promise<T> {
    let response: Response;
    try {
      response = await fetchImpl(`${BRIDGE_ORIGIN}/${command}`, { method: "POST", headers, body });
    } catch (error) {
      // Rejected with text, like every host failure.
      throw `host bridge unreachable: ${messageOf(error)}`;
    }
    if (!response.ok) throw await response.text();
    if (response.headers.get("content-type") === kRawType) return (await blobInPieces(response)) as T;
    const text = await response.text();
    return (text === "" ? null : JSON.parse(text)) as T;
  }

  return {
    invoke: (command, args = {}) => call(command, JSON.stringify(args), { "content-type": "application/json" }),
    // Raw bytes travel as a typed array, never as a Blob: a Blob body reaches
    // the host as a reference that the engine cannot resolve on the host's
    // side, and the host process stops when it reads the body.
    invokeRaw: (command, body, headers = {}) =>
      call(command, body as Uint8Array<ArrayBuffer>, {
        ...headers,
        "content-type": kRawType,
      }),
  };
}

let bridge: Bridge | undefined;

/** The page's one bridge to its host: raw bodies over the bulk road where the host offers one. */
export function hostBridge(): Bridge {
  if (bridge === undefined) {
    const pageFetch: FetchLike = (url, init) => fetch(url, init);
    const road = pageBulkRoad();
    bridge = createBridge(road ? bulkRoadFetch(road, BRIDGE_ORIGIN, pageFetch) : pageFetch);
  }
  return bridge;
}
