import { beforeEach, describe, expect, it, vi } from "vitest";
import type { DesktopFacts } from "./desktop";

// The host's side, held by the test: the answer to app.desktop and the
// desktop-changed listener.
let answer: (facts: DesktopFacts) => void = () => undefined;
let changed: (facts: DesktopFacts) => void = () => undefined;
vi.mock("./calls", () => ({
  call: () => new Promise<DesktopFacts>((resolve) => (answer = resolve)),
}));
vi.mock("./events", () => ({
  listen: (_name: string, handler: (facts: DesktopFacts) => void) => {
    changed = handler;
    return () => undefined;
  },
}));

const { desktopStore, kUnknownDesktop } = await import("./desktop");

describe("desktopStore", () => {
  let notified = 0;
  beforeEach(() => {
    notified = 0;
  });

  it("starts unknown, takes the answer, then every change", async () => {
    const store = desktopStore();
    store.subscribe(() => notified++);
    expect(store.getSnapshot()).toBe(kUnknownDesktop);
    answer({ trayShown: true, shortcutWorks: null, clipboardOwners: true });
    await Promise.resolve();
    expect(store.getSnapshot()).toEqual({ trayShown: true, shortcutWorks: null, clipboardOwners: true });
    changed({ trayShown: false, shortcutWorks: true, clipboardOwners: true });
    expect(store.getSnapshot()).toEqual({ trayShown: false, shortcutWorks: true, clipboardOwners: true });
    expect(notified).toBe(2);
  });

  it("keeps a change that overtook the answer, which is older", async () => {
    const store = desktopStore();
    changed({ trayShown: false, shortcutWorks: false, clipboardOwners: false });
    answer({ trayShown: null, shortcutWorks: null, clipboardOwners: null });
    await Promise.resolve();
    expect(store.getSnapshot()).toEqual({ trayShown: false, shortcutWorks: false, clipboardOwners: false });
  });
});
