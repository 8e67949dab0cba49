import { describe, expect, it } from "vitest";
import { joinBytes } from "../crypto";
import { kOversizeMessage, rangedReads, type FetchBody } from "./bounded_body";

/** A storage holding `body` that answers Range requests as the real one does, logging what was asked. */
function rangedStorage(body: Uint8Array, options: { ignoreRange?: boolean; status?: number } = {}) {
  const asked: string[] = [];
  const fetchBody: FetchBody = async (_url, init) => {
    const range = new Headers(init?.headers).get("range") ?? "";
    asked.push(range);
    if (options.status) return new Response(null, { status: options.status });
    const found = /^bytes=(\d+)-(\d+)$/.exec(range);
    if (!found || options.ignoreRange) return new Response(body.slice() as Uint8Array<ArrayBuffer>);
    const first = Number(found[1]);
    if (first >= body.length) return new Response(null, { status: 416 });
    const last = Math.min(Number(found[2]), body.length - 1);
    return new Response(body.slice(first, last + 1) as Uint8Array<ArrayBuffer>, {
      status: 206,
      headers: { "content-range": `bytes ${first}-${last}/${body.length}` },
    });
  };
  return { fetchBody, asked };
}

async function all(reads: AsyncIterable<Uint8Array>): Promise<Uint8Array> {
  const parts: Uint8Array[] = [];
  for await (const read of reads) parts.push(read);
  return joinBytes(...parts);
}

const body = new Uint8Array(25).map((_, i) => i);

describe("rangedReads", () => {
  it("reads the body one window at a time", async () => {
    const storage = rangedStorage(body);
    expect(await all(await rangedReads(storage.fetchBody, "u", 25, 10))).toEqual(body);
    expect(storage.asked).toEqual(["bytes=0-9", "bytes=10-19", "bytes=20-24"]);
  });

  it("ends early at a body shorter than declared, for the decryption to refuse", async () => {
    const storage = rangedStorage(body.slice(0, 15));
    expect((await all(await rangedReads(storage.fetchBody, "u", 25, 10))).length).toBe(15);
    const exact = rangedStorage(body.slice(0, 20));
    expect((await all(await rangedReads(exact.fetchBody, "u", 25, 10))).length).toBe(20);
    expect(exact.asked).toEqual(["bytes=0-9", "bytes=10-19", "bytes=20-24"]);
  });

  it("refuses a body that storage says is longer than declared", async () => {
    const storage = rangedStorage(body);
    await expect(rangedReads(storage.fetchBody, "u", 20, 10)).rejects.toThrow(kOversizeMessage);
  });

  it("reads a storage without ranges as one stream, still bounded", async () => {
    const storage = rangedStorage(body, { ignoreRange: true });
    expect(await all(await rangedReads(storage.fetchBody, "u", 25, 10))).toEqual(body);
    await expect(all(await rangedReads(storage.fetchBody, "u", 24, 10))).rejects.toThrow(kOversizeMessage);
  });

  it("fails with the status before resolving when storage refuses", async () => {
    await expect(rangedReads(rangedStorage(body, { status: 403 }).fetchBody, "u", 25)).rejects.toThrow(
      "download failed (403)",
    );
  });
});
