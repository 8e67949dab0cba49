import { describe, expect, it } from "vitest";
import { createUploadQueue, type UploadStatus } from "./upload_queue";
import type { UploadSource } from "./upload_file";

const named = (name: string) => ({ name, size: 1, slice: () => new Blob() }) as UploadSource;

function harness() {
  const events: string[] = [];
  const statuses: (UploadStatus | null)[] = [];
  const pending: { name: string; progress: (f: number) => void; done: () => void; fail: (e: Error) => void }[] = [];
  const queue = createUploadQueue({
    sendFile: (file, target, progress) =>
      new Promise((done, fail) => {
        events.push(`send ${file.name || "(none)"} ${target}`);
        pending.push({ name: file.name ?? "", progress, done: () => done(undefined), fail });
      }),
    toast: (text) => events.push(`toast ${text}`),
    refreshAccount: () => events.push("refresh"),
  });
  queue.subscribe(() => statuses.push(queue.getSnapshot()));
  const settle = async (outcome: "done" | Error) => {
    const next = pending.shift();
    if (!next) throw new Error("nothing running");
    if (outcome === "done") next.done();
    else next.fail(outcome);
    await new Promise((r) => setTimeout(r, 0));
  };
  return { queue, events, statuses, pending, settle };
}

describe("upload queue", () => {
  it("sends one file at a time with the count waiting when each started, and survives failures", async () => {
    const h = harness();
    h.queue.add([named("a.png")], "all");
    expect(h.queue.getSnapshot()).toEqual({ name: "a.png", progress: 0, queued: 0 });
    h.queue.add([named("b.txt"), named(""), named("d.zip")], "team:t");
    expect(h.events).toEqual(["send a.png all"]); // strictly one after another
    h.pending[0]?.progress(0.5);
    expect(h.queue.getSnapshot()).toEqual({ name: "a.png", progress: 0.5, queued: 0 });

    await h.settle("done");
    expect(h.queue.getSnapshot()).toEqual({ name: "b.txt", progress: 0, queued: 2 });
    await h.settle(new Error("Upload failed (storage said 403)"));
    expect(h.queue.getSnapshot()).toEqual({ name: "file", progress: 0, queued: 1 });
    await h.settle(new Error("boom"));
    await h.settle("done");

    expect(h.events).toEqual([
      "send a.png all",
      "send b.txt team:t",
      "toast couldn't send b.txt: Upload failed (storage said 403)",
      "send (none) team:t",
      "toast couldn't send file: boom",
      "send d.zip team:t",
      "refresh",
    ]);
    expect(h.queue.getSnapshot()).toBeNull();
    expect(h.statuses.at(-1)).toBeNull();
  });

  it("changes its status only when the whole percent shown changes, however often progress comes", () => {
    const h = harness();
    h.queue.add([named("big.png")], "all");
    const before = h.statuses.length;
    // As the engine reports a 32 MiB body: every 8 KiB.
    for (let sent = 0; sent <= 4096; sent++) h.pending[0]?.progress(sent / 4096);
    expect(h.statuses.length - before).toBe(100);
    expect(h.queue.getSnapshot()).toEqual({ name: "big.png", progress: 1, queued: 0 });
    h.pending[0]?.progress(0.305); // a retried part starts its share again
    expect(h.queue.getSnapshot()?.progress).toBe(0.3);
  });

  it("starts again after it emptied", async () => {
    const h = harness();
    h.queue.add([named("a")], "all");
    await h.settle("done");
    h.queue.add([named("b")], "mobile");
    expect(h.queue.getSnapshot()).toEqual({ name: "b", progress: 0, queued: 0 });
    await h.settle("done");
    expect(h.events.filter((e) => e === "refresh")).toHaveLength(2);
  });
});
