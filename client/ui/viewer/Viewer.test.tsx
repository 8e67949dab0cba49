// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, describe, expect, it } from "vitest";
import { FakeClock } from "../../base/testing";
import { parseViewerKey, viewerKeyText } from "./handover";
import type { ViewerDeps } from "./ports";
import { Viewer } from "./Viewer";

afterEach(cleanup);

async function settle() {
  await act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  });
}

interface Session {
  readonly token: string;
}

function world(options: { session?: Session | null; key?: string | null } = {}) {
  const stored = new Map<string, string>();
  const calls: string[] = [];
  let changed: () => void = () => undefined;
  let signedOut: () => void = () => undefined;
  const clock = new FakeClock();
  const state = {
    session: options.session === undefined ? { token: "t1" } : options.session,
    key: options.key ?? null,
  };
  const deps: ViewerDeps<Session> = {
    storage: { getItem: (k) => stored.get(k) ?? null, removeItem: (k) => void stored.delete(k) },
    onStorageChange: (_key, run) => {
      changed = run;
      return () => undefined;
    },
    onSignOut: (run) => {
      signedOut = run;
      return () => undefined;
    },
    loadSession: () => state.session,
    files: {
      signedFileUrl: async (s, id) => {
        calls.push(`signed ${id} ${s.token}`);
        return `data:,${id}`;
      },
      decryptedPreviewUrl: async (s, record) => {
        calls.push(`decrypt ${record.id} ${s.token}`);
        return `blob:${record.id}`;
      },
      saveEncryptedFile: async (_s, record) => `/dl/${record.file.name}`,
      downloadPlainFile: async (_s, record) => `/dl/${record.file.name}`,
      fileKey: async (id) => parseViewerKey(state.key, id),
      copyImageToClipboard: async () => undefined,
      revokePreviews: () => void calls.push("revoke"),
    },
    window: {
      setTitle: (t) => void calls.push(`title ${t}`),
      minimize: () => undefined,
      toggleMaximize: () => undefined,
      close: () => void calls.push("close"),
      startDragging: () => undefined,
      showInFolder: async () => undefined,
    },
    clock,
  };
  const hand = (id: string, mime: string, encrypted = false, name = `${id}.bin`) => {
    stored.set("vemtra.viewer", JSON.stringify({ id, file: { name, mime, size: 2048 }, encrypted }));
  };
  return { deps, calls, state, clock, hand, stored, change: () => changed(), signOut: () => signedOut() };
}

describe("viewer window", () => {
  it.each([
    { name: "no record", setup: () => world(), text: "nothing to show" },
    { name: "signed out", setup: () => ({ ...world({ session: null }), rec: true }), text: "nothing to show" },
    {
      name: "no key for an encrypted clip",
      setup: () => ({ ...world(), rec: true, enc: true }),
      text: "couldn't open this file: open it again from the clip list",
    },
    {
      name: "a key for another clip",
      setup: () => ({
        ...world({ key: viewerKeyText("other", { key: new Uint8Array(32), nonce: "AAAAAAAAAAA=" }) }),
        rec: true,
        enc: true,
      }),
      text: "couldn't open this file: open it again from the clip list",
    },
    {
      name: "a file with no preview",
      setup: () => ({ ...world(), rec: true }),
      text: "no preview for this kind of file",
    },
  ])("$name", async ({ setup, text }) => {
    const w = setup() as ReturnType<typeof world> & { rec?: boolean; enc?: boolean };
    // Encrypted cases are videos: a file with no preview needs no key to be shown.
    if (w.rec) w.hand("c1", w.enc ? "video/mp4" : "application/zip", !!w.enc);
    render(<Viewer deps={w.deps} />);
    await settle();
    expect(screen.getByText(text)).toBeTruthy();
  });

  it("shows a file with no preview as a card without reading its key or downloading it", async () => {
    const w = world();
    w.hand("c1", "application/zip", true, "notes.zip");
    render(<Viewer deps={w.deps} />);
    await settle();
    expect(screen.getByText("no preview for this kind of file")).toBeTruthy();
    expect(screen.queryByText(/couldn't open/)).toBeNull();
    expect(w.calls).toEqual(["title notes.zip"]);
    // Saving it is where the key is needed.
    fireEvent.click(screen.getAllByText("Save to Downloads")[0]!);
    await settle();
    expect(screen.getByText("save failed: open it again from the clip list")).toBeTruthy();
  });

  it("removes the hand-over record once read and drops the file at sign-out", async () => {
    const w = world();
    w.hand("c1", "image/png");
    render(<Viewer deps={w.deps} />);
    await settle();
    expect(w.stored.has("vemtra.viewer")).toBe(false);
    expect(document.querySelector("img")).toBeTruthy();
    w.signOut();
    await settle();
    expect(screen.getByText("nothing to show")).toBeTruthy();
    expect(w.calls.at(-1)).toBe("revoke");
    // The same clip handed over again after signing in shows again.
    w.hand("c1", "image/png");
    w.change();
    await settle();
    expect(document.querySelector("img")).toBeTruthy();
  });

  it("follows each new record with the session of that moment", async () => {
    const w = world();
    w.hand("c1", "image/png");
    render(<Viewer deps={w.deps} />);
    await settle();
    expect(document.querySelector("img")?.getAttribute("src")).toBe("data:,c1");
    // Signed out and in again: the next record uses the new token.
    w.state.session = { token: "t2" };
    w.hand("c2", "video/mp4");
    w.change();
    await settle();
    expect(w.calls).toEqual(["title c1.bin", "signed c1 t1", "title c2.bin", "signed c2 t2"]);
    expect(document.querySelector("video")?.getAttribute("src")).toBe("data:,c2");
    // The same record again does not reset the view.
    w.change();
    await settle();
    expect(w.calls).toHaveLength(4);
  });

  it("decrypts with the held key and saves with a notice that stays", async () => {
    const w = world({ key: viewerKeyText("c1", { key: new Uint8Array(32), nonce: "AAAAAAAAAAA=" }) });
    w.hand("c1", "audio/ogg", true, "song.ogg");
    render(<Viewer deps={w.deps} />);
    await settle();
    expect(w.calls).toContain("decrypt c1 t1");
    expect(document.querySelector("audio")).toBeTruthy();
    fireEvent.click(screen.getByTitle("Save to Downloads"));
    await settle();
    expect(screen.getByText("saved to Downloads")).toBeTruthy();
    act(() => w.clock.advanceSync(10_000));
    expect(screen.getByText("saved to Downloads")).toBeTruthy();
  });

  it("Escape closes the window and drops never navigate", async () => {
    const w = world();
    render(<Viewer deps={w.deps} />);
    await settle();
    fireEvent.keyDown(document.body, { key: "Escape" });
    const drop = new Event("drop", { bubbles: true, cancelable: true });
    document.body.dispatchEvent(drop);
    expect(w.calls).toEqual(["close"]);
    expect(drop.defaultPrevented).toBe(true);
  });

  it("file names are text, not markup", async () => {
    const w = world();
    w.hand("c1", "application/zip", false, "<img src=x onerror=alert(1)>.zip");
    render(<Viewer deps={w.deps} />);
    await settle();
    expect(document.querySelector("img")).toBeNull();
    expect(screen.getAllByText("<img src=x onerror=alert(1)>.zip").length).toBeGreaterThan(0);
  });
});
