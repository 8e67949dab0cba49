import { describe, expect, it } from "vitest";

import { encodeXPath } from "./commands";
import { BRIDGE_ORIGIN, createBridge, kAnswerPiece, type FetchLike } from "./transport";

interface Sent {
  url: string;
  method: string | undefined;
  headers: Record<string, string>;
  body: unknown;
}

function fakeHost(status: number, answer: string): { fetch: FetchLike; sent: Sent[] } {
  const sent: Sent[] = [];
  const fetch: FetchLike = async (url, init) => {
    sent.push({
      url,
      method: init.method,
      headers: init.headers as Record<string, string>,
      body: init.body,
    });
    return new Response(status === 204 ? null : answer, { status });
  };
  return { fetch, sent };
}

describe("invoke", () => {
  it("posts the arguments as JSON to the command's bridge URL and answers the result", async () => {
    const host = fakeHost(200, '"/home/u/Downloads/a (1).txt"');
    const result = await createBridge(host.fetch).invoke("save_begin", { fileName: "a.txt" });
    expect(result).toBe("/home/u/Downloads/a (1).txt");
    expect(host.sent).toEqual([
      {
        url: `${BRIDGE_ORIGIN}/save_begin`,
        method: "POST",
        headers: { "content-type": "application/json" },
        body: '{"fileName":"a.txt"}',
      },
    ]);
  });

  it("sends an empty object when there are no arguments and reads null results", async () => {
    const host = fakeHost(200, "null");
    expect(await createBridge(host.fetch).invoke("viewer_key_get")).toBeNull();
    expect(host.sent[0]?.body).toBe("{}");
  });

  it("rejects with the host's error text itself, not an Error", async () => {
    const host = fakeHost(400, "expected raw bytes");
    await expect(createBridge(host.fetch).invoke("save_append", {})).rejects.toBe("expected raw bytes");
  });

  it("answers raw bytes as a Blob of exactly those bytes, never parsed as JSON, however they arrive", async () => {
    const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0, 0xff, 0x22]);
    const large = new Uint8Array(kAnswerPiece * 2 + 5);
    for (let at = 0; at < large.length; at += 65536) crypto.getRandomValues(large.subarray(at, at + 65536));
    const cases: { what: string; chunks: Uint8Array[] }[] = [
      { what: "one small chunk", chunks: [png] },
      { what: "nothing", chunks: [] },
      // Pieces end where a chunk fills them, not at a fixed length: the
      // bytes on either side of each boundary must stay in order.
      {
        what: "chunks across piece boundaries",
        chunks: [large.subarray(0, 3), large.subarray(3, kAnswerPiece + 1), large.subarray(kAnswerPiece + 1)],
      },
    ];
    for (const { what, chunks } of cases) {
      const expected = new Uint8Array(await new Blob(chunks as Uint8Array<ArrayBuffer>[]).arrayBuffer());
      const body = new ReadableStream<Uint8Array>({
        start(controller) {
          for (const chunk of chunks) controller.enqueue(chunk.slice());
          controller.close();
        },
      });
      const fetch: FetchLike = async () =>
        new Response(body, { status: 200, headers: { "content-type": "application/octet-stream" } });
      const answer = await createBridge(fetch).invoke<Blob>("clipboard_picture", { id: 1 });
      expect(answer, what).toBeInstanceOf(Blob);
      expect(answer.type, what).toBe("application/octet-stream");
      const bytes = Buffer.from(await answer.arrayBuffer());
      expect(bytes.length, what).toBe(expected.length);
      expect(bytes.equals(expected), `${what}: the same bytes in the same order`).toBe(true);
    }
  });

  it("rejects with text when the bridge cannot be reached", async () => {
    const failing: FetchLike = () => Promise.reject(new TypeError("Load failed"));
    await expect(createBridge(failing).invoke("app.name")).rejects.toBe("host bridge unreachable: Load failed");
  });
});

describe("invokeRaw", () => {
  it("sends the bytes unchanged as octet-stream with the caller's headers", async () => {
    const host = fakeHost(200, "null");
    const chunk = new Uint8Array([0, 255, 10, 13]);
    await createBridge(host.fetch).invokeRaw("save_append", chunk, {
      "x-path": "a",
      "content-type": "application/json",
    });
    expect(host.sent[0]?.headers).toEqual({ "x-path": "a", "content-type": "application/octet-stream" });
    expect(host.sent[0]?.body).toBe(chunk);
  });
});

describe("encodeXPath", () => {
  it("gives a header value of printable ASCII that decodes back to the path", () => {
    for (const path of ["C:\\Users\\x\\Downloads\\a.txt", "/home/ü/Downloads/100% (1).pdf", "/tmp/a|b\tc"]) {
      const value = encodeXPath(path);
      expect(value).toMatch(/^[\x20-\x7e]*$/);
      expect(decodeURIComponent(value)).toBe(path);
    }
    expect(encodeXPath("C:\\Users\\x\\Downloads\\a.txt")).toBe("C%3A%5CUsers%5Cx%5CDownloads%5Ca.txt");
  });
});
