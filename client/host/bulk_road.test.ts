import { describe, expect, it } from "vitest";

import { bulkRoadFetch, type BulkRoadNative } from "./bulk_road";
import { BRIDGE_ORIGIN, createBridge, type FetchLike } from "./transport";

type Answer = [status: number, contentType: string, body: string];

interface Seen {
  command: string;
  headers: Readonly<Record<string, string>>;
  /** The body as the host would copy it when the call was sent. */
  body: number[];
}

/**
 * A host with `capacity` bytes of shared memory that answers the road's
 * i-th call after `delays[i]` ms (so later calls could overtake it) and
 * logs which road carried each call.
 */
function fakeHost(options: { capacity?: number; delays?: number[]; answers?: Answer[]; shares?: boolean } = {}) {
  const capacity = options.capacity ?? 8;
  const seen: Seen[] = [];
  const log: string[] = [];
  let inFlight = 0;
  let mostInFlight = 0;
  const road: BulkRoadNative = {
    capacity,
    open: (ok, no) => (options.shares === false ? no("the host shared no memory") : ok()),
    send: (command, headers, bytes, length, ok) => {
      const index = seen.length;
      seen.push({ command, headers, body: [...bytes.subarray(0, length)] });
      log.push(`road ${length}`);
      mostInFlight = Math.max(mostInFlight, ++inFlight);
      const [status, type, body] = options.answers?.[index] ?? [200, "application/json", "null"];
      setTimeout(() => {
        inFlight--;
        ok(status, type, new TextEncoder().encode(body));
      }, options.delays?.[index] ?? 0);
    },
  };
  const fallback: FetchLike = async (url) => {
    log.push(`fetch ${url.slice(BRIDGE_ORIGIN.length + 1)}`);
    return new Response('"by fetch"', { status: 200, headers: { "content-type": "application/json" } });
  };
  const bridge = createBridge(bulkRoadFetch(road, BRIDGE_ORIGIN, fallback));
  return { bridge, seen, log, mostInFlight: () => mostInFlight };
}

describe("bulk road", () => {
  it("carries raw bodies one at a time in the order sent, each intact", async () => {
    // The first answer is the slowest: overlapping calls would overwrite its body in the memory.
    const host = fakeHost({ delays: [30, 0, 10] });
    const bodies = [new Uint8Array([1, 2, 3]), new Uint8Array([9, 9, 9, 9, 9, 9, 9, 9]), new Uint8Array(0)];
    const sent = bodies.map((body, i) => host.bridge.invokeRaw("save_append", body, { "x-path": `p${i}` }));
    expect(await Promise.all(sent)).toEqual([null, null, null]);
    expect(host.seen).toEqual(
      bodies.map((body, i) => ({
        command: "save_append",
        headers: { "x-path": `p${i}`, "content-type": "application/octet-stream" },
        body: [...body],
      })),
    );
    expect(host.mostInFlight()).toBe(1);
  });

  it("reads a view's own bytes, not the rest of its buffer", async () => {
    const host = fakeHost();
    const whole = new Uint8Array([5, 6, 7, 8, 9]);
    await host.bridge.invokeRaw("save_append", whole.subarray(1, 3));
    expect(host.seen[0]?.body).toEqual([6, 7]);
  });

  it("answers as the scheme does: the host's error text rejects, and later calls still run", async () => {
    const host = fakeHost({
      answers: [
        [400, "text/plain; charset=utf-8", "missing x-path header"],
        [200, "application/json", "null"],
      ],
    });
    const body = new Uint8Array([1]);
    await expect(host.bridge.invokeRaw("save_append", body)).rejects.toBe("missing x-path header");
    await expect(host.bridge.invokeRaw("save_append", body)).resolves.toBeNull();
  });

  it("keeps raw calls in order when a body too large for the memory goes by fetch", async () => {
    const host = fakeHost({ delays: [20] });
    const sizes = [3, 9, 1];
    await Promise.all(sizes.map((n) => host.bridge.invokeRaw("save_append", new Uint8Array(n))));
    expect(host.log).toEqual(["road 3", "fetch save_append", "road 1"]);
  });

  it("leaves JSON calls to fetch, without waiting behind raw calls", async () => {
    const host = fakeHost({ delays: [20] });
    const raw = host.bridge.invokeRaw("save_append", new Uint8Array(1));
    expect(await host.bridge.invoke("save_begin", { fileName: "a" })).toBe("by fetch");
    await raw;
    expect(host.log).toEqual(["fetch save_begin", "road 1"]);
  });

  it("sends every raw body by fetch when the host shares no memory", async () => {
    const host = fakeHost({ shares: false });
    for (let i = 0; i < 2; i++) expect(await host.bridge.invokeRaw("save_append", new Uint8Array(1))).toBe("by fetch");
    expect(host.log).toEqual(["fetch save_append", "fetch save_append"]);
  });
});
