// The bulk road: raw request bodies handed to the host through memory the
// web process shares with it. The engine's own road copies every request
// body into freshly made memory, one page fault per 4 KiB, which caps a
// 4 MiB save chunk at 80-140 MiB/s where first touches of memory are slow.
// Here each body is copied into memory that is written again and again (a
// buffer of the page's own, then the shared memory) and only a small message
// names the command. The host's web process extension offers the road (as
// `vemtraBulkRoad`) on WebKitGTK; elsewhere, and for bodies larger than the
// memory, requests go as fetches.
import type { FetchLike } from "./transport";

/** What the host's web process extension gives the page. */
export interface BulkRoadNative {
  /** Bytes of shared memory: the largest body the road carries. */
  readonly capacity: number;
  /** Maps the shared memory; `no` when the host shares none. */
  open(ok: () => void, no: (error: string) => void): void;
  /** Runs `command` with the first `length` bytes of `bytes` as its body, copied into the shared memory. */
  send(
    command: string,
    headers: Readonly<Record<string, string>>,
    bytes: Uint8Array,
    length: number,
    ok: (status: number, contentType: string, body: Uint8Array<ArrayBuffer>) => void,
    no: (error: string) => void,
  ): void;
}

/** The road the host's extension put on this page, if any. */
export function pageBulkRoad(): BulkRoadNative | undefined {
  return (globalThis as { vemtraBulkRoad?: BulkRoadNative }).vemtraBulkRoad;
}

/**
 * A fetch for bridge calls that sends raw bodies over `road` and everything
 * else through `fallback`. Raw calls run one at a time, in the order they
 * were made, whichever road carries them: the memory holds one body at a
 * time, and a save's chunks must land in order. A body larger than the
 * memory, or every body when the host shares none, goes through `fallback`.
 */
export function bulkRoadFetch(road: BulkRoadNative, origin: string, fallback: FetchLike): FetchLike {
  // The page's own copy of each body, made once: the extension reads only
  // this buffer, so its native access never holds on to a caller's buffer,
  // which must stay free to be released (base/release_bytes.ts). Null when
  // the host shares no memory.
  let staging: Promise<Uint8Array | null> | undefined;
  let queue: Promise<unknown> = Promise.resolve();

  async function send(url: string, init: RequestInit, body: Uint8Array): Promise<Response> {
    staging ??= new Promise<void>((ok, no) => road.open(ok, no)).then(
      () => new Uint8Array(road.capacity),
      () => null,
    );
    const bytes = await staging;
    if (bytes === null || body.byteLength > bytes.length || !url.startsWith(`${origin}/`)) {
      return fallback(url, init);
    }
    const command = url.slice(origin.length + 1);
    const headers = { ...(init.headers as Record<string, string> | undefined) };
    bytes.set(body);
    const [status, contentType, answer] = await new Promise<[number, string, Uint8Array<ArrayBuffer>]>((ok, no) =>
      road.send(command, headers, bytes, body.byteLength, (...reply) => ok(reply), no),
    ).catch((error: unknown) => {
      // Rejected like a failed fetch, so the bridge words it as one.
      throw new TypeError(String(error));
    });
    return new Response(answer.byteLength === 0 ? null : answer, {
      status,
      headers: contentType === "" ? {} : { "content-type": contentType },
    });
  }

  return (url, init) => {
    const body = init.body;
    if (!(body instanceof Uint8Array)) return fallback(url, init);
    const answer = queue.then(() => send(url, init, body));
    queue = answer.catch(() => undefined);
    return answer;
  };
}
