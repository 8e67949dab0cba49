import { beforeEach, describe, expect, it, vi } from "vitest";
import type { ClipStore } from "./clip_store";

// The host's events, delivered by the test in the order the host sends them.
const listeners = new Map<string, (payload: unknown) => void>();
vi.mock("../host", () => ({
  listen: (name: string, handler: (payload: unknown) => void) => {
    listeners.set(name, handler);
    return () => listeners.delete(name);
  },
  onClipboardOwner: (handler: (program: string | null) => void) => {
    listeners.set("clipboard-owner", (p) => handler(typeof p === "string" ? p : null));
    return () => listeners.delete("clipboard-owner");
  },
  writeText: async () => undefined,
}));

const { startCapture } = await import("./capture");

function fakeStore(latest?: string) {
  const pushed: string[] = [];
  const store = {
    getSnapshot: () => ({ latest: latest === undefined ? undefined : { content: latest } }),
    push: async (text: string) => {
      pushed.push(text);
      return "sent" as const;
    },
  } as unknown as ClipStore;
  return { store, pushed };
}

const send = (name: string, payload: unknown) => listeners.get(name)?.(payload);

describe("the program behind each capture", () => {
  beforeEach(() => listeners.clear());

  it("belongs to the text that follows it, and to no later one", () => {
    const { store, pushed } = fakeStore();
    const captured: [string, string | null][] = [];
    const stop = startCapture(
      store,
      () => undefined,
      (text, program) => captured.push([text, program]),
    );
    send("clipboard-owner", "KeePassX");
    send("clipboard-text", "first");
    send("clipboard-text", "second");
    send("clipboard-owner", null);
    send("clipboard-text", "third");
    expect(pushed).toEqual(["first", "second", "third"]);
    expect(captured).toEqual([
      ["first", "KeePassX"],
      ["second", null],
      ["third", null],
    ]);
    stop();
    expect(listeners.size).toBe(0);
  });

  it("is not told for a text that is not captured", () => {
    const { store } = fakeStore("already the newest clip");
    const captured: string[] = [];
    startCapture(
      store,
      () => undefined,
      (text) => captured.push(text),
    );
    send("clipboard-owner", "Editor");
    send("clipboard-text", "already the newest clip");
    expect(captured).toEqual([]);
  });
});
