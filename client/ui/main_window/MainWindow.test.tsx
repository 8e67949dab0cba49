// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, describe, expect, it } from "vitest";
import { fakeAccount, fakeClip, fakeWorld, kFakeKeySnapshot, type FakeWorld } from "../../test/fakes/main_window";
import { MainWindow } from "./MainWindow";
import type { Clip } from "../shared/clip";

afterEach(cleanup);

async function settle(): Promise<void> {
  await act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });
}

async function show(world: FakeWorld) {
  const view = render(<MainWindow deps={world.deps} />);
  await settle();
  return view;
}

function selectedId(): string | null {
  return document.querySelector('[aria-selected="true"][data-clip-id]')?.getAttribute("data-clip-id") ?? null;
}

async function key(k: string, extra: Partial<KeyboardEventInit> = {}, target: Element | Window = document.body) {
  fireEvent.keyDown(target, { key: k, bubbles: true, cancelable: true, ...extra });
  await settle();
}

const abc = (): Clip[] => ["a", "b", "c", "d"].map((id) => fakeClip(id));

describe("keys act on the selected clip", () => {
  it("pinning moves the clip and the highlight together; Delete removes that clip", async () => {
    const world = fakeWorld(abc());
    await show(world);
    await key("ArrowDown");
    await key("j");
    expect(selectedId()).toBe("c");
    await key("p", { ctrlKey: true });
    // The fake store puts the pinned clip first; the highlight follows it.
    expect(selectedId()).toBe("c");
    await key("Delete");
    expect(world.calls.filter((c) => /^(setPinned|remove)/.test(c))).toEqual(["setPinned c true", "remove c"]);
    // The clip gone, the selection falls back to its index, clamped.
    expect(selectedId()).toBe("a");
  });

  it("a clip synced in above keeps the selection on the same clip", async () => {
    const world = fakeWorld(abc());
    await show(world);
    await key("ArrowDown");
    act(() => world.clips.update((s) => ({ ...s, clips: [fakeClip("new"), ...s.clips] })));
    await settle();
    expect(selectedId()).toBe("b");
    await key("Enter");
    expect(world.calls).toContain("copyText clip b");
  });

  it("deleting the only row leaves no selection, and Enter then does nothing", async () => {
    const world = fakeWorld([fakeClip("solo")]);
    await show(world);
    await key("Delete");
    expect(selectedId()).toBeNull();
    await key("Enter");
    expect(world.calls.some((c) => c.startsWith("copyText"))).toBe(false);
    expect(screen.getByText("no clips yet")).toBeTruthy();
  });

  it("a query change resets the selection to the top", async () => {
    const world = fakeWorld(abc());
    await show(world);
    await key("ArrowDown");
    await key("ArrowDown");
    const search = screen.getByPlaceholderText("Search clips") as HTMLInputElement;
    fireEvent.input(search, { target: { value: "clip" } });
    await settle();
    expect(selectedId()).toBe("a");
    expect(screen.getByText("4")).toBeTruthy();
  });
});

describe("the newest clip is the one Enter copies", () => {
  it("a clip that arrives while the selection is untouched becomes the selection", async () => {
    const world = fakeWorld(abc());
    await show(world);
    act(() => world.clips.update((s) => ({ ...s, clips: [fakeClip("new"), ...s.clips] })));
    await settle();
    expect(selectedId()).toBe("new");
    await key("Enter");
    expect(world.calls).toContain("copyText clip new");
  });

  it("showing the window again puts the selection back on the top clip", async () => {
    const world = fakeWorld(abc());
    await show(world);
    await key("ArrowDown");
    await key("ArrowDown");
    act(() => world.clips.update((s) => ({ ...s, clips: [fakeClip("new"), ...s.clips] })));
    await settle();
    expect(selectedId()).toBe("c");
    act(() => world.showWindow());
    await settle();
    expect(selectedId()).toBe("new");
    await key("Enter");
    expect(world.calls).toContain("copyText clip new");
  });
});

describe("the clock of relative times", () => {
  it("arms nothing while the window is hidden, and catches up at once when it is shown", async () => {
    const world = fakeWorld(abc(), { now: new Date(2026, 11, 14, 14, 3).getTime() });
    await show(world);
    act(() => world.deps.capture.pause("pause-10-minutes"));
    await settle();
    expect(document.querySelector(".status-line")?.textContent).toBe("paused until 14:13resume");
    act(() => world.hideWindow());
    act(() => world.clock.advanceSync(11 * 60_000));
    expect(world.clock.armedCount).toBe(0);
    act(() => world.showWindow());
    await settle();
    expect(document.querySelector(".status-line.paused")).toBeNull();
    act(() => world.clock.advanceSync(60_000));
    expect(world.clock.armedCount).toBe(1);
  });
});

describe("the mouse leaves the keys to the list", () => {
  it.each([
    { name: "a filter tab", control: () => screen.getByRole("tab", { name: "Mine" }) },
    { name: "the paperclip", control: () => screen.getByRole("button", { name: /Send pictures or files/ }) },
  ])("after a click on $name, Enter copies the selected clip", async ({ control }) => {
    const world = fakeWorld(abc());
    world.account.set(fakeAccount({ teams: [{ id: "t1", name: "Ops", memberCount: 2 }] }));
    await show(world);
    const button = control();
    // A browser focuses a button on a press of the mouse; the window takes that focus back.
    button.focus();
    fireEvent.mouseDown(button);
    fireEvent.click(button);
    await settle();
    expect(document.activeElement).not.toBe(button);
    await key("Enter", {}, document.activeElement ?? document.body);
    expect(world.calls).toContain("copyText clip a");
  });
});

describe("the account menu", () => {
  it("offers no encryption dialog while the key is loading, and none opens later by itself", async () => {
    const world = fakeWorld(abc());
    world.keys.set({ ...kFakeKeySnapshot, phase: "loading" });
    await show(world);
    fireEvent.click(screen.getByTitle("Signed in as ada@example.com"));
    await settle();
    const item = screen.getByText("Unlock encrypted clips").closest("button") as HTMLButtonElement;
    expect(item.disabled).toBe(true);
    fireEvent.click(item);
    await settle();
    act(() => world.keys.set({ ...kFakeKeySnapshot, phase: "locked" }));
    await settle();
    expect(document.querySelector("[role=dialog]")).toBeNull();
  });

  it("sits in the title bar after the wordmark, before the window buttons", async () => {
    await show(fakeWorld(abc()));
    const bar = document.querySelector(".title-bar") as HTMLElement;
    const order = Array.from(bar.querySelectorAll(".wordmark, .account-button, .title-button")).map(
      (e) => e.textContent?.trim() || e.getAttribute("title"),
    );
    expect(order).toEqual(["vemtra", "ada", "Minimize", "Close to tray"]);
  });
});

describe("Escape", () => {
  it("clears the query, leaves the field, then hides", async () => {
    const world = fakeWorld(abc());
    await show(world);
    const search = screen.getByPlaceholderText("Search clips") as HTMLInputElement;
    search.focus();
    fireEvent.input(search, { target: { value: "b" } });
    await settle();
    await key("Escape", {}, search);
    expect(search.value).toBe("");
    expect(document.activeElement).toBe(search);
    await key("Escape", {}, search);
    expect(document.activeElement).not.toBe(search);
    expect(world.calls).not.toContain("hide");
    await key("Escape");
    expect(world.calls).toContain("hide");
  });

  it("closes an open dialog first, even with the focus outside it", async () => {
    const world = fakeWorld(abc());
    world.keys.set({ ...kFakeKeySnapshot, phase: "locked" });
    await show(world);
    fireEvent.click(screen.getByText("no other device?"));
    await settle();
    expect(screen.getByText("Unlock without another device")).toBeTruthy();
    (document.activeElement as HTMLElement | null)?.blur();
    await key("Escape");
    expect(screen.queryByText("Unlock without another device")).toBeNull();
    expect(world.calls).not.toContain("hide");
  });
});

describe("hold to copy and hide", () => {
  it.each([
    { name: "a short press only copies", holdMs: 100, hidden: false, bar: false },
    { name: "holding shows the bar", holdMs: 1_000, hidden: false, bar: true },
    { name: "two seconds hide the window", holdMs: 2_000, hidden: true, bar: false },
  ])("$name", async ({ holdMs, hidden, bar }) => {
    const world = fakeWorld(abc());
    await show(world);
    await key("Enter");
    act(() => world.clock.advanceSync(holdMs));
    await settle();
    expect(!!document.querySelector(".hold-bar")).toBe(bar);
    expect(!!screen.queryByText("keep holding to copy & hide…")).toBe(bar);
    fireEvent.keyUp(document.body, { key: "Enter" });
    act(() => world.clock.advanceSync(5_000));
    await settle();
    expect(world.calls.includes("hide")).toBe(hidden);
    expect(world.calls).toContain("copyText clip a");
  });

  it("Enter on a non-image file saves it and shows the saved notice", async () => {
    const world = fakeWorld([
      fakeClip("f", { contentType: "file", file: { name: "r.zip", mime: "application/zip", size: 9 } }),
    ]);
    await show(world);
    await key("Enter");
    expect(world.calls).toContain("downloadPlainFile f");
    expect(screen.getByText("saved r.zip to Downloads")).toBeTruthy();
    fireEvent.click(screen.getByText("show in folder"));
    await settle();
    expect(world.calls).toContain("showInFolder /home/ada/Downloads/r.zip");
  });

  it("a picture row previews through the list's small-preview port, and Enter copies the full picture", async () => {
    const world = fakeWorld([
      fakeClip("p", { contentType: "image", file: { name: "a.png", mime: "image/png", size: 9 } }),
    ]);
    await show(world);
    await settle();
    expect(world.calls).toContain("getPreviewUrl p");
    expect(world.calls).not.toContain("getFileUrl p");
    await key("Enter");
    expect(world.calls).toContain("getFileUrl p");
  });
});

describe("locked clips and failures", () => {
  const locked = fakeClip("l", { encrypted: true, locked: true, content: "Encrypted clip" });
  it("a locked clip on a locked computer offers the unlock dialog", async () => {
    const world = fakeWorld([locked]);
    world.keys.set({ ...kFakeKeySnapshot, phase: "locked" });
    await show(world);
    await key("Enter");
    expect(screen.getByText("Approve this computer from another device to open your encrypted clips.")).toBeTruthy();
    fireEvent.click(screen.getByText("Options"));
    await settle();
    expect(screen.getByText("Unlock without another device")).toBeTruthy();
  });
  it("a locked clip on a ready computer says the key is missing", async () => {
    const world = fakeWorld([locked]);
    await show(world);
    await key("c", { ctrlKey: true });
    expect(world.calls).toContain("toast This clip was encrypted with a key this computer doesn't have.");
  });
  it.each([
    { op: "remove", key: "Delete", toast: "delete failed: nope" },
    { op: "setPinned", key: "p", toast: "pin failed: nope" },
    { op: "copyText", key: "Enter", toast: "copy failed: nope" },
  ])("$op failing shows “$toast”", async ({ op, key: k, toast }) => {
    const world = fakeWorld(abc());
    world.failures.set(op, "nope");
    await show(world);
    await key(k, k === "p" ? { ctrlKey: true } : {});
    expect(world.calls).toContain(`toast ${toast}`);
  });
  it("a too big encrypted file is offered for saving instead", async () => {
    const big = fakeClip("big", {
      encrypted: true,
      contentType: "file",
      file: { name: "v.mp4", mime: "video/mp4", size: 600e6 },
    });
    const world = fakeWorld([big]);
    await show(world);
    await key(" ");
    expect(world.calls).not.toContain("openViewer big");
    fireEvent.click(document.querySelector(".toast-action") as Element);
    await settle();
    expect(world.calls).toContain("saveEncryptedFile big");
  });
});

describe("what the window shows", () => {
  it("renders texts from other devices as text, never markup", async () => {
    const evil = '<img src=x onerror="window.__pwned=1">';
    const world = fakeWorld([fakeClip("x", { content: evil, author: "<b>eve</b>", teamId: "t1" })]);
    world.account.set(
      fakeAccount({
        teams: [{ id: "t1", name: "<i>ops</i>", memberCount: 2 }],
        settings: { announcement: { text: "<script>x</script>", level: "info" } },
      }),
    );
    await show(world);
    expect(document.querySelector(".clip-row img, .clip-row b, .filter-tabs i, script")).toBeNull();
    expect(screen.getByText(evil)).toBeTruthy();
    expect(screen.getByText("<script>x</script>")).toBeTruthy();
    expect(screen.getByText("<i>ops</i>")).toBeTruthy();
  });

  it("a link opens only through the opener, and only http and https", async () => {
    const world = fakeWorld([
      fakeClip("l1", { contentType: "link", content: "https://example.com/a" }),
      fakeClip("l2", { contentType: "link", content: "javascript:alert(1)" }),
    ]);
    await show(world);
    fireEvent.click(screen.getByText("https://example.com/a"));
    fireEvent.click(screen.getByText("javascript:alert(1)"));
    await settle();
    expect(world.calls.filter((c) => c.startsWith("openUrl"))).toEqual(["openUrl https://example.com/a"]);
  });

  it.each([
    { name: "loading", snap: { loaded: false, status: "connecting" as const }, query: "", text: "loading…" },
    {
      name: "waiting",
      snap: { loaded: false, status: "offline" as const },
      query: "",
      text: "waiting for the server…",
    },
    { name: "no matches", snap: {}, query: "zz", text: "no matches for “zz”" },
  ])("empty state: $name", async ({ snap, query, text }) => {
    const world = fakeWorld(abc());
    world.clips.update((s) => ({ ...s, ...snap, clips: snap.loaded === false ? [] : s.clips }));
    await show(world);
    if (query) {
      fireEvent.input(screen.getByPlaceholderText("Search clips"), { target: { value: query } });
      await settle();
    }
    expect(screen.getByText(text)).toBeTruthy();
  });

  it("a dismissed announcement stays hidden until its text changes", async () => {
    const world = fakeWorld(abc());
    world.account.set(fakeAccount({ settings: { announcement: { text: "one", level: "warning" } } }));
    await show(world);
    fireEvent.click(screen.getByTitle("Dismiss"));
    await settle();
    expect(screen.queryByText("one")).toBeNull();
    act(() => world.account.set(fakeAccount({ settings: { announcement: { text: "two", level: "warning" } } })));
    await settle();
    expect(screen.getByText("two")).toBeTruthy();
  });

  it.each([
    { name: "a link on the service's host", link: "https://vemtra.test/link/#download", opens: "/link/#download" },
    { name: "a link elsewhere", link: "https://evil.test/#download", opens: "/#download" },
    { name: "a link that is not https", link: "http://vemtra.test/link/#download", opens: "/#download" },
  ])("the out-of-date banner opens only https pages on the service's host: $name", async ({ link, opens }) => {
    const world = fakeWorld(abc());
    const session = { ...world.deps.session, apiUrl: "https://vemtra.test", webLink: async () => ({ url: link }) };
    world.account.set(fakeAccount({ settings: { minDesktopVersion: "1.0.1" } }));
    render(<MainWindow deps={{ ...world.deps, session }} />);
    await settle();
    expect(screen.getByText("download the update").getAttribute("title")).toBe("Opens vemtra.test");
    fireEvent.click(screen.getByText("download the update"));
    await settle();
    expect(world.calls.filter((c) => c.startsWith("openUrl"))).toEqual([`openUrl https://vemtra.test${opens}`]);
  });

  it("the out-of-date banner of a service without https opens nothing and says why", async () => {
    const world = fakeWorld(abc());
    world.account.set(fakeAccount({ settings: { minDesktopVersion: "1.0.1" } }));
    await show(world);
    fireEvent.click(screen.getByText("download the update"));
    await settle();
    expect(world.calls.filter((c) => c.startsWith("openUrl"))).toEqual([]);
    expect(world.toast.getSnapshot()?.text).toBe("couldn't open the update page: the server doesn't use https");
  });
});

describe("drops", () => {
  function drag(type: string, files: File[]) {
    const event = new Event(type, { bubbles: true, cancelable: true }) as DragEvent;
    Object.defineProperty(event, "dataTransfer", {
      value: { types: files.length ? ["Files"] : ["text/uri-list"], files, dropEffect: "none" },
    });
    document.body.dispatchEvent(event);
    return event;
  }
  it("refuses link drags without navigating and sends dropped files to the effective target", async () => {
    const world = fakeWorld(abc());
    world.storage.set("vemtra.sendTarget", "team:gone");
    await show(world);
    const link = drag("drop", []);
    expect(link.defaultPrevented).toBe(true);
    const over = drag("dragover", [new File(["x"], "a.txt")]);
    await settle();
    expect(over.defaultPrevented).toBe(true);
    expect(screen.getByText("to all devices")).toBeTruthy();
    drag("drop", [new File(["x"], "a.txt"), new File(["y"], "b.png")]);
    await settle();
    expect(world.calls).toContain("enqueue a.txt,b.png all");
    expect(screen.queryByText("drop to send")).toBeNull();
  });
});

describe("a desktop without a tray or a shortcut", () => {
  it("offers quit in the account menu only where no tray shows the icon", async () => {
    const world = fakeWorld(abc());
    await show(world);
    const openMenu = async () => {
      fireEvent.click(screen.getByRole("button", { name: /ada/ }));
      await settle();
    };
    await openMenu();
    expect(screen.queryByRole("menuitem", { name: "quit vemtra" })).toBeNull();
    await openMenu(); // closes it again
    act(() => world.desktop.set({ trayShown: false, shortcutWorks: true, clipboardOwners: true }));
    await openMenu();
    fireEvent.click(screen.getByRole("menuitem", { name: "quit vemtra" }));
    await settle();
    expect(world.calls).toContain("quit");
  });

  it("says once that the shortcut is missing, not again when the facts change", async () => {
    const world = fakeWorld(abc());
    await show(world);
    expect(world.toast.getSnapshot()).toBeNull();
    act(() => world.desktop.set({ trayShown: false, shortcutWorks: false, clipboardOwners: true }));
    await settle();
    expect(world.toast.getSnapshot()?.text).toMatch(/^ctrl\+shift\+v is not available/);
    act(() => world.toast.set(null));
    act(() => world.desktop.set({ trayShown: true, shortcutWorks: false, clipboardOwners: true }));
    await settle();
    expect(world.toast.getSnapshot()).toBeNull();
  });
});

describe("capture: pause and excluded programs", () => {
  const openMenu = async () => {
    fireEvent.click(screen.getByRole("button", { name: /ada/ }));
    await settle();
  };

  it("pauses from the account menu, says so in the status line, and resumes from either", async () => {
    const world = fakeWorld(abc(), { now: new Date(2026, 11, 14, 14, 3).getTime() });
    await show(world);
    await openMenu();
    expect(screen.queryByRole("menuitem", { name: "resume" })).toBeNull();
    fireEvent.click(screen.getByRole("menuitem", { name: "pause for 10 minutes" }));
    await settle();
    expect(document.querySelector(".status-line")?.textContent).toBe("paused until 14:13resume");

    await openMenu();
    expect(screen.queryByRole("menuitem", { name: "pause until I resume" })).toBeNull();
    fireEvent.click(screen.getByRole("menuitem", { name: "resume" }));
    await settle();
    expect(document.querySelector(".status-line.paused")).toBeNull();

    act(() => world.deps.capture.pause("pause-until-resumed"));
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "resume" }));
    await settle();
    expect(world.calls.filter((c) => c.startsWith("pause "))).toEqual([
      "pause pause-10-minutes",
      "pause resume",
      "pause pause-until-resumed",
      "pause resume",
    ]);
  });

  it("offers to exclude the program of the newest clip captured here, on that row only", async () => {
    const world = fakeWorld(abc());
    act(() => world.capture.update((c) => ({ ...c, lastCapture: { text: "clip a", program: "SecretKeeper" } })));
    await show(world);
    const offered = () => [...document.querySelectorAll("[data-exclude-program]")];
    // Row a is selected and b under the pointer: both show their buttons.
    fireEvent.mouseEnter(document.querySelector('[data-clip-id="b"]') as Element);
    await settle();
    expect(document.querySelectorAll('[data-clip-id="b"] .row-button').length).toBeGreaterThan(0);
    expect(offered().map((b) => b.closest("[data-clip-id]")?.getAttribute("data-clip-id"))).toEqual(["a"]);
    expect(offered().map((b) => b.getAttribute("title"))).toEqual([
      "exclude the program of the last clip: SecretKeeper",
    ]);
    fireEvent.click(offered()[0] as Element);
    await settle();
    expect(world.calls).toContain("exclude SecretKeeper");
    expect(world.toast.getSnapshot()?.text).toBe("copies made in SecretKeeper are no longer captured");
    expect(offered()).toEqual([]);
  });

  it("lists the excluded programs, removes and adds them, and says where owners are hidden", async () => {
    const world = fakeWorld(abc());
    await show(world);
    await openMenu();
    fireEvent.click(screen.getByRole("menuitem", { name: "programs never captured" }));
    await settle();
    const names = () => [...document.querySelectorAll("[data-program]")].map((row) => row.getAttribute("data-program"));
    expect(names()).toEqual(["keepassx", "keeweb", "proton-pass", "qtpass", "seahorse"]);
    expect(screen.queryByText("exclusions by program are not available on this desktop")).toBeNull();

    fireEvent.click(document.querySelector('[data-program="keeweb"] button') as Element);
    fireEvent.input(screen.getByLabelText("program"), { target: { value: "Remote Desktop" } });
    fireEvent.submit(document.querySelector(".programs-add") as Element);
    await settle();
    expect(names()).toEqual(["keepassx", "proton-pass", "qtpass", "seahorse", "Remote Desktop"]);

    act(() => world.desktop.set({ trayShown: true, shortcutWorks: true, clipboardOwners: false }));
    await settle();
    expect(screen.getByText("exclusions by program are not available on this desktop")).toBeTruthy();
  });
});
