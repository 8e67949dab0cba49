// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { openViewer } from "./handover";
import { hostViewerBridge } from "./host_ports";

afterEach(() => vi.unstubAllGlobals());

describe("viewer hand-over on the host bridge", () => {
  it.each([
    { labels: ["main"], want: ["viewer_key_set", "window.labels", "window.create_viewer"] },
    { labels: ["main", "viewer"], want: ["viewer_key_set", "window.labels", "window.unminimize", "window.set_focus"] },
  ])("with windows $labels", async ({ labels, want }) => {
    const sent: { command: string; body: unknown }[] = [];
    vi.stubGlobal("fetch", async (url: string, init: RequestInit) => {
      const command = url.slice(url.lastIndexOf("/") + 1);
      sent.push({ command, body: JSON.parse(String(init.body)) });
      return new Response(command === "window.labels" ? JSON.stringify(labels) : "null");
    });
    const cipher = { key: new Uint8Array(32).fill(1), nonce: "AAAAAAAAAAA=" };
    await openViewer(hostViewerBridge, localStorage, {
      id: "c1",
      file: { name: "a.png", mime: "image/png", size: 1 },
      encrypted: true,
      fileCipher: cipher,
    });
    expect(sent.map((s) => s.command)).toEqual(want);
    // The key goes to the host's memory only, never to local storage.
    expect(JSON.parse((sent[0]?.body as { value: string }).value).id).toBe("c1");
    expect(localStorage.getItem("vemtra.viewer")).not.toContain("key");
  });
});
