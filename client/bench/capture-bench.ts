// The capture path in the page: the host's `clipboard-text` event for a
// 1 KB text, through the capture listener, the ClipStore's send (classify,
// seal) and the service client, to the moment the `create` request goes to
// fetch. The fetch is the page's edge; it answers at once.
import { newDataKey, type DataKey } from "../crypto";
import { ServiceClient, type ClipRecord, type CreateClipBody } from "../service";
import { makeClipRecord } from "../service/testing";
import { ClipStore, startCapture } from "../sync";

export interface CaptureFigures {
  readonly median: number;
  readonly p95: number;
  readonly mean: number;
  readonly runs: number;
}

const kRuns = 60;
const kWarmUp = 10;

function answer(body: CreateClipBody, i: number): ClipRecord {
  const stamp = new Date(Date.UTC(2026, 0, 1) + i * 1000).toISOString();
  return makeClipRecord({
    id: `captured-${i}`,
    content: body.content,
    contentType: body.contentType ?? "text",
    createdAt: stamp,
    lastCopiedAt: stamp,
    rev: i + 1,
    encrypted: true,
  });
}

export async function runCaptureBench(log: (line: string) => void): Promise<CaptureFigures> {
  const key: DataKey = newDataKey();
  let sent: ((at: number) => void) | undefined;
  let created = 0;
  const fetchFn = async (url: string, init: RequestInit): Promise<Response> => {
    const at = performance.now();
    if (init.method === "POST" && url.endsWith("/api/clips")) {
      sent?.(at);
      const body = JSON.parse(String(init.body)) as CreateClipBody;
      return new Response(JSON.stringify({ clip: answer(body, created++) }), {
        status: 201,
        headers: { "Content-Type": "application/json" },
      });
    }
    return new Response(JSON.stringify({ error: "not in the benchmark" }), { status: 404 });
  };
  const store = new ClipStore({ client: new ServiceClient({ apiUrl: "http://127.0.0.1:9", token: "bench" }, fetchFn) });
  store.setKeys({ ring: { account: key, teams: new Map(), byId: new Map([[key.keyId, key]]) }, loading: false });
  store.setOwner("bench");
  const stop = startCapture(store, (text) => log(`toast: ${text}`));
  const deliver = window.__vemtraEvent;
  if (!deliver) throw new Error("the capture listener is not installed");

  const times: number[] = [];
  try {
    for (let i = 0; i < kWarmUp + kRuns; i++) {
      // Each text differs, or the capture would skip it as the newest clip.
      const text = `copied ${i} `.padEnd(1024, "abcdefghij ");
      const arrived = new Promise<number>((resolve) => (sent = resolve));
      const start = performance.now();
      deliver("clipboard-text", JSON.stringify(text));
      const at = await arrived;
      if (i >= kWarmUp) times.push(at - start);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  } finally {
    stop();
    store.dispose();
  }
  const sorted = [...times].sort((a, b) => a - b);
  const pick = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? NaN;
  return {
    median: pick(0.5),
    p95: pick(0.95),
    mean: times.reduce((sum, t) => sum + t, 0) / times.length,
    runs: times.length,
  };
}
