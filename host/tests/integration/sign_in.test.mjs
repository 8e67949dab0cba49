// The Client's welcome, sign-in and sync path in the real host against the
// real service: the typed welcome, the form and its server chooser, a copy
// that reaches the service encrypted, another device's clip arriving, what
// is kept where, pausing capture and excluding a program, a restart that
// continues the session (and the pause), and sign-out.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdir, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { Host, clipboardOwnerBinary } from "./lib/host.mjs";
import {
  copyText,
  copyWithTargets,
  key,
  pasteText,
  waitFor,
  windowInfo,
} from "./lib/desktop.mjs";
import { Keys, Page } from "./lib/page.mjs";
import { startService } from "./lib/service.mjs";
import { clientModules } from "./lib/client_modules.mjs";
import { screenshotWindow } from "./lib/screenshot.mjs";

const shotDir =
  process.env.VEMTRA_SCREENSHOTS ??
  resolve(import.meta.dirname, "../../../build/screenshots");
const email = `host${Date.now()}@example.com`;
const password = "correct horse battery";

let service;
let home;
let host;
let page;
let client;

async function startHost() {
  host = await Host.start({ home });
  page = new Page(host.session);
}

before(async () => {
  await mkdir(shotDir, { recursive: true });
  client = await clientModules();
  service = await startService();
  home = await mkdtemp(join(tmpdir(), "vemtra-home-"));
  await startHost();
});
after(async () => {
  await host?.stop();
  await service?.stop();
  if (home) await rm(home, { recursive: true, force: true });
});

/** Saves the main window as build/screenshots/<name> (looked at by hand) and answers its pixels. */
async function shot(name) {
  return screenshotWindow(await host.mainWindow(), join(shotDir, name));
}

const innerSize = async () => {
  const info = await windowInfo(await host.mainWindow());
  return [info.width, info.height];
};
/**
 * Waits for the window's size, within `slack` pixels: the main screen's
 * resize, and the one back from it, sometimes stop one animation step short
 * of the target in this session (a host matter, reported): those are checked
 * to ±8 px.
 */
async function waitSize(width, height, slack = 0) {
  let size;
  try {
    await waitFor(
      async () => {
        size = await innerSize();
        return (
          Math.abs(size[0] - width) <= slack &&
          Math.abs(size[1] - height) <= slack
        );
      },
      `a ${width} × ${height} window`,
      15_000,
      100,
    );
  } catch (error) {
    throw new Error(`${error.message} (it is ${size?.join(" × ")})`);
  }
}

/** The faces in use: both families loaded from the built-in assets, not a fallback. */
async function fontsInUse(css) {
  return host.page(async (selector) => {
    await document.fonts.ready;
    const style = getComputedStyle(document.querySelector(selector));
    const loaded = [...document.fonts]
      .filter((f) => f.status === "loaded")
      .map((f) => f.family.replaceAll('"', ""));
    return {
      family: style.fontFamily,
      loaded: [...new Set(loaded)].sort(),
      bg: getComputedStyle(document.body).backgroundColor,
    };
  }, css);
}

/**
 * Waits for the main screen to be in sync (its list loaded, no banner: not
 * offline, not expired, no key to approve) with this computer's key ready,
 * as the account menu tells it.
 */
async function waitMainReady() {
  await waitFor(
    () =>
      host.session.execute(() => {
        const loaded =
          document.querySelector(".clip-row") ||
          document
            .querySelector(".empty-state")
            ?.textContent.startsWith("no clips yet");
        return Boolean(loaded) && !document.querySelector(".banner");
      }),
    "the main screen in sync",
    15_000,
    100,
  );
  await page.click(".account-button");
  await page.waitText(
    ".account-menu .menu-item",
    /End-to-end encrypted · recovery key/,
    15_000,
  );
  await page.click(".account-button");
}

/** Signs out through the account menu. */
async function signOut() {
  await page.click(".account-button");
  await page.clickButton("Sign out");
}

test(
  "welcome, sign-up through the form and the server chooser, then a copied text reaches the service encrypted",
  { timeout: 120_000 },
  async () => {
    await page.waitText(".typed-title", "❯ vemtra");
    await page.waitText(".typed-sub", "// your clipboard, on every device.");
    await page.find(".welcome-actions .secondary");
    await waitSize(520, 300);
    const fonts = await fontsInUse(".typed-title");
    assert.match(fonts.family, /^"?JetBrains Mono"?/);
    assert.deepEqual(fonts.loaded, ["Inter Variable", "JetBrains Mono"]);
    assert.equal(fonts.bg, "rgb(0, 0, 0)");
    await shot("welcome.png");

    await page.clickButton("Sign up");
    await page.waitText(".sign-in h1", "Create an account");
    await waitSize(520, 470);
    await shot("form-signup.png");

    // The chooser: Escape inside it closes the field only.
    await page.click(".server-button");
    await page.typeOver(".server-field", ` ${service.baseUrl}/ `);
    await page.press(Keys.Escape);
    await page.waitText(
      ".server-button",
      `server: ${new URL(service.baseUrl).host}`,
    );
    assert.equal(await page.text(".sign-in h1"), "Create an account");

    await page.type('input[type="email"]', email);
    await page.type('input[type="password"]', "1234567");
    await page.clickButton("Create account");
    await page.waitText(
      ".error-line",
      "error: Password must be at least 8 characters",
    );
    await shot("form-error.png");

    await page.clickButton("log in");
    await page.waitText(".sign-in h1", "Log in");
    await shot("form-login.png");
    await page.clickButton("sign up");
    await page.type('input[type="email"]', email);
    await page.type('input[type="password"]', password);
    await page.clickButton("Create account");

    await waitMainReady();
    await waitSize(440, 600, 8);
    await shot("main.png");

    const text = `copied elsewhere ${Date.now()}`;
    await copyText(text);
    const other = await otherDevice();
    const clip = await waitFor(
      async () => {
        const list = await other.client.list(5);
        return list.clips.find((c) => c.deviceSource === "desktop");
      },
      "the copied clip on the service",
      10_000,
      200,
    );
    assert.ok(clip.encrypted && clip.content.startsWith("e2."));
    assert.equal(
      client.decryptForDisplay(clip, await pageRing()).content,
      text,
    );
    await page.waitText(".clip-row .text", text);
  },
);

/** A second session of the account, acting as another device. */
async function otherDevice() {
  const auth = new client.AuthClient(service.baseUrl);
  const { token } = await auth.login({ email, password, deviceType: "mobile" });
  return {
    client: new client.ServiceClient({ apiUrl: service.baseUrl, token }),
  };
}

/** The key this computer registered, read from the user's key record in the Secret Service. */
async function pageRing() {
  const me = await (await otherDevice()).client.me();
  const record = JSON.parse(
    await host.ok("secret_get", { account: `e2ee.${me.user.id}` }),
  );
  const key = client.dataKeyFromText(record.key);
  return { account: key, teams: new Map(), byId: new Map([[key.keyId, key]]) };
}

test(
  "another device's clip appears within one tick; nothing secret lands in local storage",
  { timeout: 60_000 },
  async () => {
    const other = await otherDevice();
    const ring = await pageRing();
    const text = `from the phone ${Date.now()}`;
    await other.client.create({
      ...client.encryptClipText(ring.account, text, "text"),
      deviceSource: "mobile",
    });
    await waitFor(
      async () => (await page.text(".clip-row .text")) === text,
      "the other device's clip",
      5000,
      100,
    );
    await shot("main-clips.png");

    const token = await host.ok("secret_get", { account: "session" });
    assert.ok(token);
    assert.ok(
      await new client.ServiceClient({ apiUrl: service.baseUrl, token }).me(),
    );
    const stored = await host.session.execute(() =>
      Object.fromEntries(Object.entries(localStorage)),
    );
    assert.deepEqual(Object.keys(stored).sort(), [
      "vemtra.config",
      "vemtra.server",
    ]);
    const all = JSON.stringify(stored);
    assert.ok(!all.includes(token), "the token is not in local storage");
    assert.ok(
      !all.includes(ring.account.key),
      "the key is not in local storage",
    );
    assert.equal(JSON.parse(stored["vemtra.config"]).email, email);
  },
);

/** Hides the main window with Escape, as the user does, and waits until it is unmapped. */
async function hideWithEscape() {
  await host.session.execute(() => document.activeElement?.blur());
  await page.press(Keys.Escape);
  await waitFor(
    async () =>
      (await windowInfo(await host.mainWindow())).mapState === "IsUnMapped",
    "the window hidden",
    10_000,
    50,
  );
}

test(
  "a clip from another device that came while the window was hidden is the one Enter copies after the shortcut",
  { timeout: 60_000 },
  async () => {
    // The user had moved the selection off the top before hiding the window.
    await page.press("\uE015"); // Arrow Down
    await hideWithEscape();
    const other = await otherDevice();
    const ring = await pageRing();
    const text = `arrived while hidden ${Date.now()}`;
    await other.client.create({
      ...client.encryptClipText(ring.account, text, "text"),
      deviceSource: "mobile",
    });
    await key("ctrl+shift+v");
    await waitFor(
      async () =>
        (await host.session.execute(
          () => document.querySelector(".clip-row .text")?.textContent,
        )) === text,
      "the new clip on top",
      10_000,
      100,
    );
    assert.equal(await page.text(".clip-row.selected .text"), text);
    assert.equal(
      await host.session.execute(
        () => document.querySelector(".clip-list").scrollTop,
      ),
      0,
    );
    await page.press(Keys.Enter);
    await waitFor(
      async () => (await pasteText()) === text,
      "the new clip on the clipboard",
      5000,
      100,
    );
  },
);

/** The texts this computer sent, as another device decrypts them. */
async function sentTexts() {
  const ring = await pageRing();
  const { clips } = await (await otherDevice()).client.list(50);
  return clips
    .filter((c) => c.deviceSource === "desktop")
    .map((c) => client.decryptForDisplay(c, ring).content);
}

const waitSent = (text) =>
  waitFor(
    async () => (await sentTexts()).includes(text),
    `"${text}" on the service`,
    10_000,
    200,
  );

/**
 * Copies back the selected row with Enter while capture is paused and waits
 * until it is on the clipboard. The watcher reads changes in order, so after
 * this a copy made before it can no longer be taken late: at worst the
 * watcher reads the row's text, which the Client knows as its own.
 */
async function copyBackSelected() {
  // After a restart the rows come from the service before this computer's
  // key is read from the credential store, and until then they are locked
  // ("Encrypted clip"): Enter then copies the row once it has its text.
  const text = await waitFor(
    () =>
      host.session.execute(() => {
        const row = document.querySelector(".clip-row.selected");
        return row && !row.querySelector(".mark-muted") ? row.querySelector(".text")?.textContent : null;
      }),
    "an unlocked row selected",
    10_000,
    100,
  );
  await page.press(Keys.Enter);
  await waitFor(async () => (await pasteText()) === text, `"${text}" copied back`, 5000, 100);
}

async function pauseUntilResumed() {
  await page.click(".account-button");
  await page.clickButton("pause until I resume");
  await page.waitText(".status-line.paused .ellipsis", "paused until you resume");
}

/**
 * While paused (as the status line says): a copy, then a copy back from the
 * list; resumed from the status line, a later copy is sent and the paused
 * one is not. `tag` tells the texts of one test from another's.
 */
async function expectPausedCopyNotSent(tag) {
  await page.waitText(".status-line.paused .ellipsis", "paused until you resume", 15_000);
  await copyText(`copied while paused${tag}`);
  await copyBackSelected();
  await shot("main-paused.png");
  await page.clickButton("resume");
  assert.equal(await page.text(".status-line.paused"), null);
  await copyText(`copied after resuming${tag}`);
  await waitSent(`copied after resuming${tag}`);
  assert.ok(!(await sentTexts()).includes(`copied while paused${tag}`));
}

test(
  "a pause from the account menu keeps copies from the service; resumed from the status line, they are sent",
  { timeout: 60_000 },
  async () => {
    await pauseUntilResumed();
    await expectPausedCopyNotSent("");
  },
);

test(
  "the program of the last clip, excluded from its row, is named by its window class and never sent again",
  { timeout: 60_000 },
  async () => {
    const keeper = ["--wm-class=secret-keeper.SecretKeeper"];
    await copyWithTargets(clipboardOwnerBinary, "kept before the exclusion", {}, keeper);
    await waitSent("kept before the exclusion");
    await page.waitText(".clip-row.selected .text", "kept before the exclusion");
    await page.click('.clip-row.selected [data-exclude-program="SecretKeeper"]');
    await page.waitText(".toast-text", "copies made in SecretKeeper are no longer captured");

    const secret = await copyWithTargets(clipboardOwnerBinary, "a secret of the keeper", {}, keeper);
    await copyText("copied in another program");
    await waitSent("copied in another program");
    assert.ok(!(await sentTexts()).includes("a secret of the keeper"));
    assert.equal(secret.servedAny(), false, "nothing was asked of the excluded program");
  },
);

/** Starts the host again and skips the welcome's typing to the stored session's account. */
async function restartToStoredSession() {
  await host.stop();
  host = undefined;
  await startHost();
  await page.find(".typed-title");
  await page.press(Keys.Enter);
  await page.waitText(".who .email", email);
}

test(
  "a pause until resumed outlives a restart",
  { timeout: 90_000 },
  async () => {
    await pauseUntilResumed();
    await restartToStoredSession();
    await page.press(Keys.Enter);
    await expectPausedCopyNotSent(" after the restart");
  },
);

test(
  "a restart shows the stored session; Enter skips, then continues; sign out returns to the welcome",
  { timeout: 90_000 },
  async () => {
    await restartToStoredSession();
    assert.equal(await page.text(".who .dim"), "signed in as");
    await shot("welcome-signed-in.png");
    await page.press(Keys.Enter);
    await waitMainReady();

    await signOut();
    await page.find(".welcome-actions .secondary");
    await waitSize(520, 300, 8);
    assert.equal(await host.ok("secret_get", { account: "session" }), null);

    await page.clickButton("Log in");
    await page.type('input[type="email"]', email);
    await page.type('input[type="password"]', password);
    await page.press(Keys.Enter);
    await waitMainReady();
  },
);

test(
  "a suspended account: the refresh at focus gain signs out to the welcome with the service's message",
  { timeout: 60_000 },
  async () => {
    await service.admin("ban", email);
    // Hidden and shown again: the window gains the focus, and the account is read again.
    await hideWithEscape();
    await key("ctrl+shift+v");
    await page.waitText(
      ".welcome .message",
      "This account has been suspended",
      15_000,
    );
    await page.find(".welcome-actions .secondary");
    await waitSize(520, 300, 8);
    await shot("welcome-banned.png");
    assert.equal(
      await host.ok("secret_get", { account: "session" }),
      null,
      "the session is cleared",
    );
    assert.equal(
      await page.text(".who .email"),
      null,
      "no stored session is offered",
    );
  },
);
