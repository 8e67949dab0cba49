// The transport of host commands: a POST to the host's bridge scheme per
// call, or for raw bodies the host's bulk road where it offers one
// (bulk_road.ts), which answers in the same shape. JSON arguments travel as an application/json body; raw bytes as an
// application/octet-stream body with request headers. A 200 answer carries
// the JSON result, or raw bytes typed application/octet-stream, which
// arrive as a Blob; any other status carries the host's error text, which
// becomes the rejection value of the call (a plain string).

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
    // A Blob, not an ArrayBuffer: the bytes need not pass through the page's own memory.
    if (response.headers.get("content-type") === kRawType) return (await response.blob()) as T;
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
