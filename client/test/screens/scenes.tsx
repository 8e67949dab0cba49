// Every screen and dialog with stand-in stores, by name, for screenshots
// (headless Chromium through gallery.tsx, and the host's own web view in its
// integration test) and the rendering benchmark. Not part of the app: only
// the stores are stand-ins; every scene draws the product's own components.
import "./gallery.css";
import { render } from "preact";
import { dataKeyFromText, newKeySet } from "../../crypto";
import type { ViewerDeps } from "../../ui/viewer/ports";
import { Viewer } from "../../ui/viewer/Viewer";
import { fakeAccount, fakeClip, fakeWorld, kFakeKeySnapshot, type FakeWorld } from "../fakes/main_window";
import { MainWindow } from "../../ui/main_window/MainWindow";
import type { AccountInfo } from "../../service";
import type { KeySnapshot } from "../../keys/dialogs/ports";
import type { ClipSnapshot } from "../../ui/main_window/ports";
import type { Clip } from "../../ui/shared/clip";

const kNow = Date.parse("2026-12-14T12:00:00Z");
const ago = (s: number) => new Date(kNow - s * 1000).toISOString();

function picture(): string {
  const canvas = document.createElement("canvas");
  canvas.width = 640;
  canvas.height = 400;
  const g = canvas.getContext("2d") as CanvasRenderingContext2D;
  const fill = g.createLinearGradient(0, 0, 640, 400);
  fill.addColorStop(0, "#22c55e");
  fill.addColorStop(1, "#0f172a");
  g.fillStyle = fill;
  g.fillRect(0, 0, 640, 400);
  g.fillStyle = "#fafafa";
  g.font = "bold 48px sans-serif";
  g.fillText("screenshot.png", 60, 220);
  return canvas.toDataURL("image/png");
}

export function sampleClips(): Clip[] {
  return [
    fakeClip("pin", {
      content: "ssh deploy@10.0.4.12 -p 2222",
      isPinned: true,
      lastCopiedAt: ago(3 * 86400),
      encrypted: true,
    }),
    fakeClip("txt", {
      content: "Meeting moved to Thursday 15:30 — room 4B.\nBring the Q4 numbers and the draft of the launch note.",
      lastCopiedAt: ago(5),
      encrypted: true,
    }),
    fakeClip("url", {
      contentType: "link",
      content: "https://example.com/docs/getting-started?ref=clipboard",
      lastCopiedAt: ago(42),
      deviceSource: "mobile",
      encrypted: true,
    }),
    fakeClip("code", {
      contentType: "code",
      content:
        "export function add(a: number, b: number) {\n  return a + b;\n}\n\nfor (const x of [1, 2, 3]) {\n  console.log(add(x, x));\n}\n// one\n// two\n// three",
      lastCopiedAt: ago(600),
      target: "desktop",
      encrypted: true,
    }),
    fakeClip("img", {
      contentType: "image",
      content: "screenshot.png",
      file: { name: "screenshot.png", mime: "image/png", size: 248_113 },
      lastCopiedAt: ago(7200),
      encrypted: true,
    }),
    fakeClip("team", {
      content: "The staging password rotates on Monday.",
      teamId: "t1",
      author: "grace@example.com",
      lastCopiedAt: ago(90_000),
      encrypted: true,
    }),
    fakeClip("pdf", {
      contentType: "file",
      content: "report.pdf",
      file: { name: "Quarterly report.pdf", mime: "application/pdf", size: 1_832_001 },
      lastCopiedAt: ago(10 * 86400),
      encrypted: true,
    }),
    fakeClip("zip", {
      contentType: "file",
      content: "photos.tar.gz",
      file: { name: "photos.tar.gz", mime: "application/gzip", size: 73_400_320 },
      lastCopiedAt: ago(12 * 86400),
    }),
    fakeClip("locked", {
      content: "Encrypted with a key this device doesn't have",
      encrypted: true,
      locked: true,
      lastCopiedAt: ago(20 * 86400),
    }),
  ];
}

function keyRing() {
  const key = dataKeyFromText(btoa(String.fromCharCode(...Array.from({ length: 32 }, (_, i) => i * 7))));
  return { ...newKeySet(), account: key, byId: new Map([[key.keyId, key]]) };
}

function world(clips: readonly Clip[]): FakeWorld {
  const w = fakeWorld(clips, { now: kNow });
  const url = picture();
  const files = w.deps.files as {
    getFileUrl: (c: Clip) => Promise<string>;
    getPreviewUrl: (c: Clip) => Promise<string>;
  };
  files.getFileUrl = files.getPreviewUrl = async () => url;
  w.account.set(fakeAccount({ teams: [{ id: "t1", name: "Platform", memberCount: 3 }] }));
  w.keys.set({ ...kFakeKeySnapshot, ring: keyRing() });
  return w;
}

const click = (text: string) => {
  const element = Array.from(document.querySelectorAll<HTMLElement>("button, [role=tab], span")).find(
    (e) => e.textContent?.trim() === text || e.title === text,
  );
  element?.click();
};
const wait = () => new Promise((r) => setTimeout(r, 50));
const press = (key: string, times = 1) => {
  for (let i = 0; i < times; i++) document.body.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true }));
};
const search = async (text: string) => {
  const field = document.querySelector<HTMLInputElement>(".search-field");
  if (field) {
    field.value = text;
    field.dispatchEvent(new Event("input", { bubbles: true }));
  }
  await wait();
};
const openPrograms = async () => {
  click("ada");
  await wait();
  click("programs never captured");
};
const kMain = [440, 600] as const;
const kViewer = [960, 720] as const;

/** A file to show in the viewer scenes in place of their own. */
export interface SceneMedia {
  readonly url: string;
  readonly mime: string;
  readonly name: string;
}

function approval(incoming: Omit<NonNullable<KeySnapshot["incoming"]>, "id">): FakeWorld {
  const w = world(sampleClips());
  w.keys.set({ ...kFakeKeySnapshot, ring: keyRing(), incoming: { id: "r", ...incoming } });
  return w;
}

function lockedLegacy(): FakeWorld {
  const w = world([]);
  w.keys.set({ ...kFakeKeySnapshot, phase: "locked", legacy: true });
  return w;
}

function withStatus(status: ClipSnapshot["status"], settings: AccountInfo["settings"] = {}): FakeWorld {
  const w = world(sampleClips());
  w.clips.update((s) => ({ ...s, status, pendingCount: status === "offline" ? 2 : 1 }));
  w.account.set(fakeAccount({ teams: [{ id: "t1", name: "Platform", memberCount: 3 }], settings }));
  return w;
}

type Scene = {
  readonly size: readonly [number, number];
  readonly world?: () => FakeWorld;
  readonly viewer?: (media?: SceneMedia) => ViewerDeps<object>;
  readonly after?: (w: FakeWorld) => Promise<void> | void;
};

function viewerDeps(mime: string, name: string, size: number, url: string, media?: SceneMedia): ViewerDeps<object> {
  if (media) ({ mime, name, url } = media);
  return {
    storage: {
      getItem: () => JSON.stringify({ id: "v1", file: { name, mime, size }, encrypted: false }),
      removeItem: () => undefined,
    },
    onStorageChange: () => () => undefined,
    onSignOut: () => () => undefined,
    loadSession: () => ({}),
    files: {
      signedFileUrl: async () => url,
      decryptedPreviewUrl: async () => url,
      saveEncryptedFile: async () => "/home/ada/Downloads/x",
      downloadPlainFile: async () => "/home/ada/Downloads/x",
      fileKey: async () => null,
      copyImageToClipboard: async () => undefined,
      revokePreviews: () => undefined,
    },
    window: {
      setTitle: () => undefined,
      minimize: () => undefined,
      toggleMaximize: () => undefined,
      close: () => undefined,
      startDragging: () => undefined,
      showInFolder: async () => undefined,
    },
    clock: fakeWorld().clock,
  };
}

/** A one-page PDF with a line of text, written out by hand. */
function tinyPdf(): string {
  const objects = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
    "",
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  ];
  const text =
    "BT /F1 28 Tf 72 700 Td (Quarterly report) Tj ET BT /F1 14 Tf 72 660 Td (Rendered by pdf.js without running the document.) Tj ET";
  objects[3] = `<< /Length ${text.length} >>\nstream\n${text}\nendstream`;
  let out = "%PDF-1.4\n";
  const offsets: number[] = [];
  objects.forEach((body, i) => {
    offsets.push(out.length);
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = out.length;
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n${offsets.map((o) => `${String(o).padStart(10, "0")} 00000 n \n`).join("")}`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF`;
  // A blob: URL, as the viewer gets it: the host's policy lets pdf.js fetch no data: URL.
  return URL.createObjectURL(new Blob([out], { type: "application/pdf" }));
}

export const kScenes: Readonly<Record<string, Scene>> = {
  main: { size: kMain, world: () => world(sampleClips()) },
  "main-list": { size: kMain, world: () => world(sampleClips()), after: () => click("Mine") },
  "main-selected-file": {
    size: kMain,
    world: () => world(sampleClips()),
    after: async () => {
      for (let i = 0; i < 4; i++)
        document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowDown", bubbles: true }));
      await wait();
    },
  },
  "main-search": { size: kMain, world: () => world(sampleClips()), after: () => search("deploy") },
  "main-search-none": { size: kMain, world: () => world(sampleClips()), after: () => search("nothing like this") },
  "main-offline": {
    size: kMain,
    world: () =>
      withStatus("offline", {
        announcement: { text: "Scheduled upkeep on Sunday 02:00 UTC.", level: "info" },
        minDesktopVersion: "2.0",
      }),
  },
  "main-error": {
    size: kMain,
    world: () =>
      withStatus("error", {
        maintenance: true,
        announcement: { text: "Phones on version 3.1 stop syncing on Friday.", level: "warning" },
      }),
  },
  "main-expired": { size: kMain, world: () => withStatus("unauthorized") },
  "main-saved": {
    size: kMain,
    world: () => world(sampleClips()),
    after: async () => {
      press("ArrowDown", 7);
      await wait();
      press("Enter");
      document.body.dispatchEvent(new KeyboardEvent("keyup", { key: "Enter", bubbles: true }));
    },
  },
  "main-empty": { size: kMain, world: () => world([]) },
  "main-loading": {
    size: kMain,
    world: () => {
      const w = world([]);
      w.clips.update((s) => ({ ...s, loaded: false, status: "connecting" }));
      return w;
    },
  },
  "main-locked-code": {
    size: kMain,
    world: () => {
      const w = world(
        sampleClips().map((c) => ({
          ...c,
          locked: true as const,
          content: "Encrypted clip",
          file: null,
          contentType: "text" as const,
        })),
      );
      w.keys.set({
        ...kFakeKeySnapshot,
        phase: "locked",
        outgoing: { id: "p1", code: "482913", confirmed: false, denied: false },
      });
      return w;
    },
  },
  "main-locked-reset": {
    size: kMain,
    world: () => {
      const w = world([]);
      w.keys.set({ ...kFakeKeySnapshot, phase: "locked", keyChanged: true });
      return w;
    },
  },
  "unlock-recovery": {
    size: kMain,
    world: lockedLegacy,
    after: async () => {
      click("enter passphrase");
      await wait();
      click("recovery key");
    },
  },
  "unlock-passphrase": { size: kMain, world: lockedLegacy, after: () => click("enter passphrase") },
  "unlock-reset": {
    size: kMain,
    world: () => {
      const w = world([]);
      w.keys.set({ ...kFakeKeySnapshot, phase: "locked" });
      w.failures.set("reset", "unused");
      return w;
    },
    after: async () => {
      click("no other device?");
      await wait();
      click("start over");
      await wait();
      const field = document.querySelector<HTMLInputElement>(".dialog-field");
      if (field) {
        field.value = "start";
        field.dispatchEvent(new Event("input", { bubbles: true }));
      }
      await wait();
      click("Make a new key");
    },
  },
  "approval-prompt": {
    size: kMain,
    world: () => approval({ label: "", deviceType: "mobile", stage: "prompt", code: null }),
  },
  "approval-waiting": {
    size: kMain,
    world: () => approval({ label: "", deviceType: "mobile", stage: "waiting", code: null }),
  },
  "approval-code": {
    size: kMain,
    world: () => approval({ label: "Work laptop", deviceType: "desktop", stage: "code", code: "482913" }),
  },
  "approval-sending": {
    size: kMain,
    world: () => approval({ label: "Work laptop", deviceType: "desktop", stage: "sending", code: "482913" }),
  },
  "status-words": {
    size: kMain,
    world: () => {
      const w = world(sampleClips());
      w.keys.set({ ...kFakeKeySnapshot, ring: keyRing(), migrating: true });
      return w;
    },
    after: async () => {
      click("ada");
      await wait();
      click("End-to-end encrypted · recovery key");
      await wait();
      click("Show recovery key");
    },
  },
  "account-menu": { size: kMain, world: () => world(sampleClips()), after: () => click("ada") },
  "main-paused": {
    size: kMain,
    world: () => {
      const w = world(sampleClips());
      const newest = w.clips.getSnapshot().clips[1] as Clip;
      w.clips.update((s) => ({ ...s, latest: newest }));
      w.capture.update((c) => ({
        ...c,
        pause: { kind: "untilResumed" },
        lastCapture: { text: newest.content, program: "SecretKeeper" },
      }));
      return w;
    },
    // The newest clip selected shows its buttons, the exclusion among them.
    after: () => press("ArrowDown"),
  },
  "excluded-programs": { size: kMain, world: () => world(sampleClips()), after: () => openPrograms() },
  "excluded-programs-unavailable": {
    size: kMain,
    world: () => {
      const w = world(sampleClips());
      w.desktop.set({ trayShown: true, shortcutWorks: true, clipboardOwners: false });
      return w;
    },
    after: () => openPrograms(),
  },
  "target-menu": {
    size: kMain,
    world: () => world(sampleClips()),
    after: () => document.querySelector<HTMLElement>(".target-button")?.click(),
  },
  "upload-and-toast": {
    size: kMain,
    world: () => {
      const w = world(sampleClips());
      w.upload.set({ name: "holiday-video-final-cut.mp4", progress: 0.42, queued: 2 });
      w.deps.toasts.show("This encrypted file is too big to preview. Save it to open it.", {
        label: "Save",
        run: () => undefined,
      });
      return w;
    },
  },
  "hold-and-drop": {
    size: kMain,
    world: () => world(sampleClips()),
    after: async (w) => {
      document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
      w.clock.advanceSync(300);
      const over = new Event("dragover", { bubbles: true, cancelable: true });
      Object.defineProperty(over, "dataTransfer", { value: { types: ["Files"], files: [], dropEffect: "none" } });
      document.dispatchEvent(over);
    },
  },
  "viewer-image": {
    size: kViewer,
    viewer: (media) => viewerDeps("image/png", "screenshot.png", 248_113, picture(), media),
  },
  "viewer-pdf": {
    size: kViewer,
    viewer: (media) => viewerDeps("application/pdf", "Quarterly report.pdf", 1_832_001, tinyPdf(), media),
  },
  "viewer-audio": {
    size: kViewer,
    viewer: (media) => viewerDeps("audio/ogg", "voice memo.ogg", 88_000, "data:audio/ogg;base64,", media),
  },
  "viewer-video": {
    size: kViewer,
    viewer: (media) => viewerDeps("video/mp4", "screen recording.mp4", 4_168, "data:video/mp4;base64,", media),
  },
  "viewer-other": {
    size: kViewer,
    viewer: (media) => viewerDeps("application/zip", "photos.zip", 73_400_320, "data:,", media),
  },
};

/**
 * Renders the scene `name` into `root`; answers, once it is drawn with its
 * fonts loaded, the stand-in world of a main-window scene (its `calls` tell
 * what the window did).
 */
export async function showScene(name: string, root: HTMLElement, media?: SceneMedia): Promise<FakeWorld | undefined> {
  const scene = kScenes[name];
  render(null, root);
  let w: FakeWorld | undefined;
  if (!scene) {
    root.textContent = `no scene ${name}`;
    return w;
  }
  if (scene.viewer) {
    render(<Viewer deps={scene.viewer(media)} />, root);
  } else if (scene.world) {
    w = scene.world();
    render(<MainWindow deps={w.deps} />, root);
    await wait();
    await scene.after?.(w);
  }
  await wait();
  await document.fonts.ready;
  return w;
}
