// Every screen and dialog in the host's own web view, under its built-in
// content-security policy: the running app's welcome, then each scene of
// client/test/screens/scenes.tsx drawn in place of the app (the app's own
// components, document, styles, fonts and pdf.js chunk; stand-in stores).
// Every menu, popover and dialog of every scene must lie inside the window.
// Screenshots go to build/screenshots/host-<scene>.png to be looked at, not
// compared. Also: video, audio and a PDF from blob: URLs, and the main
// window walked with the keyboard alone.
import assert from "node:assert/strict";
import { mkdir, readFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { basename, join, resolve } from "node:path";

import { after, before, describe, test } from "./lib/suite.mjs";
import { Host } from "./lib/host.mjs";
import { key, rootSize, sh, waitFor, windowInfo } from "./lib/desktop.mjs";
import { Keys, Page } from "./lib/page.mjs";
import { screenshotWindow } from "./lib/screenshot.mjs";

const repoRoot = resolve(import.meta.dirname, "../../..");
const shotDir =
  process.env.VEMTRA_SCREENSHOTS ?? join(repoRoot, "build/screenshots");
const testdata = join(import.meta.dirname, "testdata");
// The scenes as scenes.tsx names them, read before the tests are made.
const kSceneNames = [
  ...(
    await readFile(join(repoRoot, "client/test/screens/scenes.tsx"), "utf8")
  ).matchAll(/^ {2}"?([a-z-]+)"?: \{/gm),
].map((m) => m[1]);
const kMedia = {
  "viewer-video": ["clip.mp4", "video/mp4"],
  "viewer-audio": ["tone.ogg", "audio/ogg"],
};
const K = {
  ...Keys,
  Tab: "\uE004",
  Down: "\uE015",
  Up: "\uE013",
  Space: "\uE00D",
  Delete: "\uE017",
  Control: "\uE009",
};

let host;
let page;

/**
 * scenes.tsx as one classic script that sets `window.vemtraScenes`. Style
 * sheets are the document's own already, but for the gallery's font names;
 * pdf.js is the app's own chunk, so its worker is the app's too.
 */
async function scenesBundle() {
  const require = createRequire(join(repoRoot, "client/package.json"));
  const esbuild = require("esbuild");
  const out = await esbuild.build({
    stdin: {
      contents: `import { render } from "preact";
        import { kScenes, showScene } from "./test/screens/scenes.tsx";
        let world;
        const root = () => document.getElementById("app");
        window.vemtraScenes = {
          names: Object.keys(kScenes),
          size: (name) => kScenes[name].size,
          leaveApp: () => render(null, root()),
          show: async (name, media) => { world = await showScene(name, root(), media); },
          calls: () => world?.calls.splice(0) ?? [],
        };`,
      resolveDir: join(repoRoot, "client"),
      loader: "tsx",
    },
    bundle: true,
    write: false,
    format: "iife",
    target: "es2022",
    jsx: "automatic",
    jsxImportSource: "preact",
    logLevel: "warning",
    plugins: [
      {
        name: "the-app-document",
        setup(b) {
          b.onResolve({ filter: /^pdfjs-dist$/ }, () => ({
            path: "./assets/pdf.js",
            external: true,
          }));
          b.onResolve({ filter: /\?url$/ }, (args) => ({
            path: `./assets/${basename(args.path.slice(0, -4))}`,
            namespace: "app-asset",
          }));
          b.onLoad({ filter: /.*/, namespace: "app-asset" }, (args) => ({
            // Absolute, as the app's own build writes it: pdf.js resolves a relative one against its own module.
            contents: `export default new URL(${JSON.stringify(args.path)}, document.baseURI).href;`,
            loader: "js",
          }));
          b.onLoad({ filter: /\.css$/ }, async (args) => ({
            contents: args.path.endsWith("gallery.css")
              ? `const s = document.createElement("style"); s.textContent = ${JSON.stringify(await readFile(args.path, "utf8"))}; document.head.append(s);`
              : "",
            loader: "js",
          }));
        },
      },
    ],
  });
  return out.outputFiles[0].text;
}

before(async () => {
  await mkdir(shotDir, { recursive: true });
  host = await Host.start();
  page = new Page(host.session);
});
after(async () => {
  await host?.stop();
});

const shot = async (name) =>
  screenshotWindow(await host.mainWindow(), join(shotDir, `host-${name}.png`));

const mapState = async () =>
  (await windowInfo(await host.mainWindow())).mapState;
const waitMapState = (state) =>
  waitFor(
    async () => (await mapState()) === state,
    `the window ${state}`,
    10_000,
    50,
  );

/** Sizes the window for a scene, at once, and waits for the size. */
async function sizeFor(name) {
  const [width, height] = await host.session.execute(
    (n) => window.vemtraScenes.size(n),
    name,
  );
  const viewSize = () => host.session.execute(() => [innerWidth, innerHeight]);
  const [w, h] = await viewSize();
  if (w === width && h === height) return;
  await host.ok("resize_window", {
    width,
    height,
    resizable: true,
    minWidth: 360,
    minHeight: 320,
    durationMs: 0,
  });
  await waitFor(
    async () => {
      const [nw, nh] = await viewSize();
      return nw === width && nh === height;
    },
    `a ${width} × ${height} view`,
    10_000,
    50,
  );
}

const show = (name, media = null) =>
  host.page((n, m) => window.vemtraScenes.show(n, m ?? undefined), name, media);

/** Keys held together, as Ctrl+P. */
async function chord(...keys) {
  const actions = [
    ...keys.map((value) => ({ type: "keyDown", value })),
    ...keys.reverse().map((value) => ({ type: "keyUp", value })),
  ];
  await host.session.request("POST", "/actions", {
    actions: [{ type: "key", id: "keyboard", actions }],
  });
  await host.session.request("DELETE", "/actions");
}

/** A left click of the real mouse at a point of the view, then the pointer off the window again. */
async function clickAt(x, y) {
  await sh("xdotool", [
    "mousemove",
    "--window",
    String(await host.mainWindow()),
    String(Math.round(x)),
    String(Math.round(y)),
    "click",
    "1",
  ]);
  const root = await rootSize();
  await sh("xdotool", [
    "mousemove",
    String(root.width - 1),
    String(root.height - 1),
  ]);
}

/**
 * The menus, popovers and dialogs drawn now, each with its box and whether
 * that box lies wholly inside the view.
 */
const overlays = () =>
  host.session.execute(() =>
    [
      ...document.querySelectorAll("[role=menu], [role=dialog], .menu-panel"),
    ].map((e) => {
      const r = e.getBoundingClientRect();
      return {
        what: `${e.className || e.getAttribute("role")}`,
        box: [r.left, r.top, r.right, r.bottom].map(Math.round),
        inside:
          r.left >= 0 &&
          r.top >= 0 &&
          r.right <= innerWidth &&
          r.bottom <= innerHeight,
      };
    }),
  );
/** Scenes that open a menu or a dialog: the check of their boxes must find one. */
const kOverlayScenes = /menu|^unlock|^approval|^status|^excluded/;

const blobMedia = async ([file, mime]) => ({
  url: await blobOf(file, mime),
  mime,
  name: file,
});

/** A fixture file as a blob: URL in the page, as the viewer is given decrypted files. */
async function blobOf(file, mime) {
  const base64 = (await readFile(join(testdata, file))).toString("base64");
  return host.session.execute(
    (b, m) =>
      URL.createObjectURL(
        new Blob([Uint8Array.from(atob(b), (c) => c.charCodeAt(0))], {
          type: m,
        }),
      ),
    base64,
    mime,
  );
}

/**
 * Waits for the PDF's first page with text drawn on it; answers its dark
 * pixels. A failure tells what the viewer shows instead.
 */
async function pdfPage() {
  try {
    await page.find("canvas.pdf-page", 15_000);
  } catch (error) {
    throw new Error(
      `${error.message}: the viewer reads ${JSON.stringify(await page.text(".viewer-body"))}`,
    );
  }
  return waitFor(
    () =>
      host.session.execute(() => {
        const canvas = document.querySelector("canvas.pdf-page");
        if (!canvas || canvas.width === 0) return null;
        const { data } = canvas
          .getContext("2d")
          .getImageData(0, 0, canvas.width, canvas.height);
        let dark = 0;
        for (let i = 0; i < data.length; i += 4)
          if (data[i] < 128 && data[i + 3] > 0) dark++;
        return dark > 50 ? dark : null;
      }),
    "a PDF page with text on it",
    15_000,
    100,
  );
}

/** Bright pixels of a screenshot inside `box` ([x, y, width, height]), the controls' strip at its foot left out. */
function litPixels({ width, rgb }, [x, y, w, h]) {
  let lit = 0;
  for (let row = y; row < y + h - 60; row++)
    for (let col = x; col < x + w; col++) {
      const at = (row * width + col) * 3;
      if (rgb[at] > 160 && rgb[at + 1] > 160 && rgb[at + 2] > 160) lit++;
    }
  return lit;
}

/** Waits until the video has its first frame decoded, as the events and readyState tell. */
async function firstFrame() {
  let state;
  try {
    await waitFor(
      async () => {
        state = await host.session.execute(() => {
          const video = document.querySelector("video");
          return (
            video && {
              ready: video.readyState,
              error: video.error?.message ?? null,
              events: window.vemtraMediaEvents ?? [],
            }
          );
        });
        return state && (state.error !== null || state.ready >= 2);
      },
      "the video's first frame",
      15_000,
      100,
    );
  } catch (error) {
    throw new Error(`${error.message}: ${JSON.stringify(state)}`);
  }
  assert.equal(state.error, null);
  return state;
}

/** Records the media elements' loading events from here on, in window.vemtraMediaEvents. */
const recordMediaEvents = () =>
  host.session.execute(() => {
    window.vemtraMediaEvents = [];
    if (window.vemtraMediaListening) return;
    window.vemtraMediaListening = true;
    // Media events do not bubble; a capturing listener still sees them.
    for (const type of ["loadeddata", "canplay"])
      document.addEventListener(
        type,
        (event) =>
          window.vemtraMediaEvents.push(
            `${event.target.tagName.toLowerCase()} ${type}`,
          ),
        true,
      );
  });

describe("the welcome in the running app", () => {
  test("Escape in the intro hides the window; in the form it goes back to the intro", async () => {
    await page.find(".welcome-actions .secondary");
    // The buttons fade in: the screenshot shows them once they are there.
    await waitFor(
      () =>
        host.session.execute(() =>
          document
            .getAnimations()
            .every(
              (a) =>
                // The caret blinks a few times more: only the one-shot
                // fade-ins are waited for.
                a.playState !== "running" ||
                (a.effect?.getTiming().iterations ?? 1) > 1,
            ),
        ),
      "the welcome's fade-ins done",
      5000,
      50,
    );
    await shot("welcome");
    await page.press(K.Escape);
    await waitMapState("IsUnMapped");
    await key("ctrl+shift+v");
    await waitMapState("IsViewable");
    assert.ok(
      await page.text(".typed-title"),
      "the same welcome is shown again",
    );

    await page.clickButton("Log in");
    await page.waitText(".sign-in h1", "Log in");
    await page.press(K.Escape);
    await page.find(".welcome-actions .secondary");
    assert.equal(await page.text(".sign-in h1"), null);
    assert.equal(
      await mapState(),
      "IsViewable",
      "Escape in the form does not hide the window",
    );
  });
});

describe("the scenes", () => {
  before(async () => {
    await host.session.execute(await scenesBundle());
    await host.session.execute(() => window.vemtraScenes.leaveApp());
    // The pointer off the window: a tooltip popup would stand in front of the screenshots.
    const root = await rootSize();
    await sh("xdotool", [
      "mousemove",
      String(root.width - 1),
      String(root.height - 1),
    ]);
  });

  // A few scenes a test, so that each stays well within its time limit on a busy machine.
  for (let i = 0; i < kSceneNames.length; i += 5) {
    const names = kSceneNames.slice(i, i + 5);
    test(`scenes drawn and shot: ${names.join(", ")}`, async () => {
      for (const name of names) {
        await sizeFor(name);
        await show(name, name in kMedia ? await blobMedia(kMedia[name]) : null);
        if (name === "viewer-pdf") await pdfPage();
        if (name === "viewer-video") await firstFrame();
        await shot(name);
        const drawn = await overlays();
        assert.deepEqual(
          drawn.filter((o) => !o.inside),
          [],
          `${name}: every menu and dialog inside the window`,
        );
        if (kOverlayScenes.test(name))
          assert.ok(drawn.length > 0, `${name} draws its menu or dialog`);
      }
    });
  }

  test("the main window in the app's own faces, palette and sizes", async () => {
    await sizeFor("main");
    await show("main");
    const look = await host.session.execute(() => {
      const style = (css) => getComputedStyle(document.querySelector(css));
      const loaded = [...document.fonts]
        .filter((f) => f.status === "loaded")
        .map((f) => f.family.replaceAll('"', ""));
      const faceOf = (css) =>
        style(css).fontFamily.split(",")[0].replaceAll('"', "").trim();
      return {
        loaded: [...new Set(loaded)].sort(),
        text: faceOf(".search-field"),
        content: faceOf(".clip-row .text"),
        body: style("body").backgroundColor,
        selected: style(".clip-row.selected").backgroundColor,
        titleHeight: document
          .querySelector(".title-bar")
          .getBoundingClientRect().height,
        // Left to right: logo, wordmark, the drag space, the account button, the window buttons.
        titleBar: [
          ...document.querySelectorAll(
            ".title-bar-brand .icon, .title-bar .wordmark, .title-bar-space, .account-button, .title-button",
          ),
        ]
          .map((e) => ({
            x: e.getBoundingClientRect().left,
            what:
              e.getAttribute("title") ??
              (e.textContent.trim() || e.getAttribute("class")),
          }))
          .sort((a, b) => a.x - b.x)
          .map((e) => e.what),
        searchHeight: document
          .querySelector(".search-row")
          .getBoundingClientRect().height,
        statusHeight: document
          .querySelector(".status-line")
          .getBoundingClientRect().height,
        size: style(".search-field").fontSize,
        // A family that is not loaded would be drawn with a fallback.
        inter: document.fonts.check('13px "Inter Variable"'),
        mono: document.fonts.check('12px "JetBrains Mono"'),
      };
    });
    assert.deepEqual(look.loaded, ["Inter Variable", "JetBrains Mono"]);
    assert.equal(look.text, "Inter Variable");
    assert.equal(look.content, "JetBrains Mono");
    assert.ok(look.inter && look.mono);
    assert.equal(look.body, "rgb(0, 0, 0)");
    assert.equal(look.selected, "rgb(18, 18, 20)");
    assert.deepEqual(
      [look.titleHeight, look.searchHeight, look.statusHeight, look.size],
      [40, 40, 28, "13px"],
    );
    assert.deepEqual(look.titleBar, [
      "icon mark-accent",
      "vemtra",
      "title-bar-space",
      "Signed in as ada@example.com",
      "Minimize",
      "Close to tray",
    ]);
  });

  test("a click beside a link selects its row; only the link itself opens it", async () => {
    await sizeFor("main");
    await show("main");
    await host.session.execute(() => window.vemtraScenes.calls());
    const spot = await host.session.execute(() => {
      const row = document.querySelector('.clip-row[data-clip-id="url"]');
      const link = row.querySelector(".link");
      const l = link.getBoundingClientRect();
      const box = (e) =>
        [e.getBoundingClientRect()].map((b) =>
          [b.left, b.top, b.right, b.bottom].map(Math.round).join(","),
        )[0];
      return {
        boxes: `row ${box(row)} slot ${box(row.parentElement)} list ${box(row.closest(".clip-list"))} link ${box(link)}`,
        // Just past the link's end; the list's scroll bar covers the row's last pixels.
        beside: [l.right + 6, l.top + l.height / 2],
        onLink: [l.left + 10, l.top + l.height / 2],
      };
    });
    const under = await host.session.execute(([x, y]) => {
      const e = document.elementFromPoint(x, y);
      return `${e?.className} in ${e?.closest(".clip-row")?.dataset.clipId}`;
    }, spot.beside);
    assert.match(
      under,
      / in url$/,
      `beside the link is its row: ${spot.beside} ${spot.boxes}`,
    );
    assert.doesNotMatch(under, /link/, "beside the link is not the link");
    await clickAt(...spot.beside);
    await waitFor(
      () =>
        host.session.execute(
          () => document.querySelector(".clip-row.selected")?.dataset.clipId,
        ),
      "a row selected",
      5000,
      100,
    ).catch(() => undefined);
    assert.equal(
      await host.session.execute(
        () => document.querySelector(".clip-row.selected")?.dataset.clipId,
      ),
      "url",
      `the click beside the link, at ${spot.beside} on ${under}, selects its row`,
    );
    assert.deepEqual(
      (await host.session.execute(() => window.vemtraScenes.calls())).filter(
        (c) => c.startsWith("openUrl"),
      ),
      [],
    );
    await clickAt(...spot.onLink);
    await waitFor(
      async () =>
        (await host.session.execute(() => window.vemtraScenes.calls())).some(
          (c) => c.startsWith("openUrl"),
        ),
      "the link opened",
      5000,
      100,
    );
  });

  test("PDF, video and audio from blob: URLs play under the host's policy", async () => {
    await sizeFor("viewer-pdf");
    await show("viewer-pdf");
    assert.ok((await pdfPage()) > 50);
    // pdf.js parses in its module worker: had that failed to start, it would
    // have run the worker's code on this thread instead, which registers
    // itself as a global, and every later worker would be a stand-in too.
    const worker = await host.page(async () => {
      const pdfjs = await import("./assets/pdf.js");
      const probe = new pdfjs.PDFWorker();
      try {
        await probe.promise;
        return {
          inPage: "pdfjsWorker" in globalThis,
          real: probe.port instanceof Worker,
        };
      } finally {
        probe.destroy();
      }
    });
    assert.deepEqual(worker, { inPage: false, real: true });

    const cases = [
      ["viewer-video", "clip.mp4", "video/mp4", "video"],
      ["viewer-video", "clip.webm", "video/webm", "video"],
      ["viewer-audio", "tone.mp3", "audio/mpeg", "audio"],
      ["viewer-audio", "tone.ogg", "audio/ogg", "audio"],
    ];
    for (const [scene, file, mime, tag] of cases) {
      await recordMediaEvents();
      await show(scene, await blobMedia([file, mime]));
      let state;
      try {
        await waitFor(
          async () => {
            state = await host.session.execute((t) => {
              const media = document.querySelector(t);
              return (
                media && {
                  ready: media.readyState,
                  duration: media.duration,
                  error: media.error?.message ?? null,
                }
              );
            }, tag);
            return (
              state &&
              (state.error !== null ||
                (state.ready >= 1 && Number.isFinite(state.duration)))
            );
          },
          `${file} loaded`,
          15_000,
          100,
        );
      } catch (error) {
        throw new Error(`${error.message}: ${JSON.stringify(state)}`);
      }
      assert.equal(state.error, null, file);
      assert.ok(
        state.duration > 0.2 && state.duration < 2,
        `${file} lasts ${state.duration} s`,
      );
      // Opened to be watched or heard: it plays without a click.
      await waitFor(
        () =>
          host.session.execute((t) => {
            const media = document.querySelector(t);
            return media.currentTime > 0 || media.ended;
          }, tag),
        `${file} playing`,
        15_000,
        100,
      );
      if (tag !== "video") continue;
      // The fixture's picture is a light disc on black: the frame drawn in the
      // window is what the user sees, not just the element's state.
      const { events } = await firstFrame();
      assert.ok(events.includes("video loadeddata"), `${file}: ${events}`);
      const box = await host.session.execute(() => {
        const r = document.querySelector("video").getBoundingClientRect();
        return [r.x, r.y, r.width, r.height].map((v) =>
          Math.round(v * devicePixelRatio),
        );
      });
      const lit = await waitFor(
        async () => {
          const image = await shot(`${scene}-${file}`);
          const n = litPixels(image, box);
          return n > 1000 ? n : null;
        },
        `${file}'s first frame drawn`,
        10_000,
        200,
      );
      assert.ok(lit > 1000, file);
    }
  });

  test("every action of the main window from the keyboard, focus always visible", async () => {
    await sizeFor("main");
    await show("main");
    const active = () =>
      host.session.execute(() => document.activeElement?.className ?? "");
    const selected = () =>
      page.text(
        ".clip-row.selected .text, .clip-row.selected .link, .clip-row.selected .file-name, .clip-row.selected pre",
      );
    const calls = () => host.session.execute(() => window.vemtraScenes.calls());

    // Tab visits every control, each with a visible focus mark.
    const stops = await host.session.execute(
      () => document.activeElement === document.body,
    );
    assert.ok(stops, "nothing is focused at start");
    const seen = [];
    for (let i = 0; i < 40; i++) {
      await page.press(K.Tab);
      const stop = await host.session.execute(() => {
        const e = document.activeElement;
        if (!e || e === document.body) return null;
        // The mark may be the control's own or its row's (a search field underlined).
        const look = () =>
          [e, e.parentElement]
            .map((x) => getComputedStyle(x))
            .map((s) =>
              [
                s.outlineStyle,
                s.outlineWidth,
                s.backgroundColor,
                s.boxShadow,
                s.borderColor,
                s.color,
              ].join("|"),
            )
            .join("/");
        const focused = look();
        e.blur();
        const plain = look();
        e.focus({ focusVisible: true });
        return {
          name: e.className || e.tagName,
          label: e.title || e.textContent.trim().slice(0, 20),
          visible: e.matches(":focus-visible") && focused !== plain,
        };
      });
      if (
        !stop ||
        seen.some((s) => s.name === stop.name && s.label === stop.label)
      )
        break;
      seen.push(stop);
    }
    const names = seen.map((s) => s.name);
    for (const wanted of [
      "account-button",
      "search-field",
      "target-button",
      "composer-field",
    ]) {
      assert.ok(
        names.some((n) => n.includes(wanted)),
        `Tab reaches ${wanted}: ${names}`,
      );
    }
    assert.deepEqual(
      seen.filter((s) => !s.visible),
      [],
      "every focus is visible",
    );

    // The list: "/" to search, Escape twice to leave, arrows and J/K.
    await host.session.execute(() => document.activeElement?.blur());
    await page.press("/");
    assert.match(await active(), /search-field/);
    await page.press(..."deploy");
    await page.waitText(".search-count", "1");
    await page.press(K.Escape);
    await waitFor(
      () =>
        host.session.execute(
          () => document.querySelector(".search-field").value === "",
        ),
      "the query cleared",
      5000,
      50,
    );
    assert.match(await active(), /search-field/);
    await page.press(K.Escape);
    assert.doesNotMatch(await active(), /search-field/);
    const first = await selected();
    await page.press(K.Down);
    const second = await selected();
    assert.notEqual(second, first);
    await page.press("k");
    assert.equal(await selected(), first);
    await page.press("j");
    assert.equal(await selected(), second);

    // Copy, pin, delete, open.
    await calls();
    await page.press(K.Enter);
    await chord(K.Control, "p");
    await page.press(K.Delete);
    const done = await calls();
    assert.ok(
      done.some((c) => c.startsWith("copyText ")),
      done.join("; "),
    );
    assert.ok(
      done.some((c) => /^setPinned txt true/.test(c)),
      done.join("; "),
    );
    assert.ok(
      done.some((c) => c.startsWith("remove ")),
      done.join("; "),
    );
    await page.press(K.Down, K.Down, K.Down, K.Down, K.Down);
    await page.press(K.Space);
    await waitFor(
      async () => (await calls()).some((c) => c.startsWith("openViewer ")),
      "the viewer opened with Space",
      5000,
      100,
    );

    // The target menu: opened with Enter on its button, arrows wrap, Escape returns to the field.
    await host.session.execute(() =>
      document.querySelector(".target-button").focus(),
    );
    await page.press(K.Enter);
    await page.find(".target-menu .target-item:focus");
    await page.press(K.Up);
    const last = await host.session.execute(() => {
      const items = [...document.querySelectorAll(".target-item")];
      return items.indexOf(document.activeElement) === items.length - 1;
    });
    assert.ok(last, "Arrow Up on the first item wraps to the last");
    await page.press(K.Escape);
    assert.equal(await page.text(".target-menu"), null);
    assert.match(await active(), /composer-field/);

    // The account menu and its dialog, then Escape hides the window.
    await host.session.execute(() =>
      document.querySelector(".account-button").focus(),
    );
    await page.press(K.Enter);
    await page.find(".account-menu .menu-item");
    await page.press(K.Tab);
    assert.match(await active(), /menu-item/);
    await page.press(K.Enter);
    await page.find(".dialog-panel");
    await page.press(K.Escape);
    await waitFor(
      async () => (await page.text(".dialog-panel")) === null,
      "the dialog closed by Escape",
      5000,
      100,
    );
    await calls();
    await host.session.execute(() => document.activeElement?.blur());
    await page.press(K.Escape);
    assert.deepEqual(await calls(), ["hide"]);
  });
});
