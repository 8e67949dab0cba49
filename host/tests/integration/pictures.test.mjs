// Copied pictures in the real host, signed in against the real service: a
// picture another program copies becomes an encrypted file clip that another
// device decrypts to the same bytes, and shows in the list; copied back with
// Enter it is on the clipboard and not sent again; a picture over the limit
// and a marked one are not sent.
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { Host, clipboardOwnerBinary } from "./lib/host.mjs";
import { copyText, sh, waitFor } from "./lib/desktop.mjs";
import { nodeSide, pngPicture, pngSize } from "./lib/files.mjs";
import { encodePng } from "./lib/png.mjs";
import { Keys, Page } from "./lib/page.mjs";
import { spawnOwned } from "./lib/procs.mjs";
import { startService } from "./lib/service.mjs";
import { after, before, test } from "./lib/suite.mjs";
import { signIn, STEP_MS, waitReady } from "../e2e/lib/flows.mjs";

const email = `pictures${Date.now()}@example.com`;
const password = "correct horse battery";
const kLimit = 32 * 1024 * 1024;

let side;
let service;
let host;
let device;
let other;
let keys;
let scratch;

before(async () => {
  side = await nodeSide();
  service = await startService();
  scratch = await mkdtemp(join(tmpdir(), "vemtra-pictures-"));
  host = await Host.start();
  const page = new Page(host.session);
  device = {
    name: "the host",
    page,
    run: (fn, ...args) => host.session.execute(fn, ...args),
    shot: async () => undefined,
  };
  await signIn(device, "Sign up", service.baseUrl, email, password);
  await waitReady(device);
  // Another device of the account, holding the key this computer made.
  const { token } = await new side.AuthClient(service.baseUrl).login({ email, password, deviceType: "mobile" });
  other = new side.ServiceClient({ apiUrl: service.baseUrl, token });
  const me = await other.me();
  const record = JSON.parse(await host.ok("secret_get", { account: `e2ee.${me.user.id}` }));
  const key = side.dataKeyFromText(record.key);
  keys = { account: key, teams: new Map(), byId: new Map([[key.keyId, key]]) };
  // The page's own handling goes on; the test also sees what the host told it.
  await device.run(() => {
    const deliver = window.__vemtraEvent;
    window.pictureEvents = [];
    window.__vemtraEvent = (name, json) => {
      if (name === "clipboard-picture") window.pictureEvents.push(JSON.parse(json));
      deliver(name, json);
    };
  });
});

after(async () => {
  await host?.stop();
  await service?.stop();
  if (scratch) await rm(scratch, { recursive: true, force: true });
});

/** The account's file clips from this computer, newest first, with their opened metadata. */
async function pictureClips() {
  const page = await other.list(50);
  return page.clips
    .filter((clip) => clip.file && clip.deviceSource === "desktop")
    .map((clip) => ({ clip, meta: side.openFileMeta(keys, clip.content) }));
}

/** Waits until the service holds `count` picture clips; answers them. */
function waitPictureClips(count, what) {
  return waitFor(async () => {
    const clips = await pictureClips();
    return clips.length >= count ? clips : null;
  }, what, STEP_MS, 200);
}

const pictureEvents = () => device.run(() => window.pictureEvents);

/**
 * Copies a fresh small picture after whatever was copied before it and
 * waits until it is a clip: uploads run one after another in the order
 * they were reported, so a picture reported before it would be a clip too.
 */
async function expectOnlyMarkerNext(clipsBefore, eventsBefore) {
  const marker = pngPicture(8 + clipsBefore, 8);
  await copyText(marker, "image/png");
  const clips = await waitPictureClips(clipsBefore + 1, "the marker picture on the service");
  assert.equal(clips.length, clipsBefore + 1, "nothing but the marker was sent");
  assert.equal((await pictureEvents()).length, eventsBefore + 1, "nothing but the marker was reported");
}

test("a copied picture becomes an encrypted file clip another device opens, shown as a picture row", async () => {
  const png = pngPicture(64, 48);
  await copyText(png, "image/png");
  const [{ clip, meta }] = await waitPictureClips(1, "the picture on the service");
  assert.equal(clip.encrypted, true);
  assert.match(meta.name, /^picture \d{4}-\d\d-\d\d \d\d\.\d\d\.png$/);
  assert.deepEqual([meta.mime, meta.size], ["image/png", png.length]);
  const link = await other.fileUrl(clip.id, "attachment");
  const body = new Uint8Array(await (await fetch(link.url)).arrayBuffer());
  const plain = await side.decryptFileBody({ key: side.decodeBase64(meta.key), nonce: meta.nonce }, body);
  assert.ok(Buffer.from(plain).equals(png), "the clip decrypts to the copied bytes");

  const shown = await waitFor(
    () =>
      device.run((name) => {
        const row = [...document.querySelectorAll(".clip-row")].find(
          (r) => r.querySelector(".picture-caption bdi")?.textContent === name,
        );
        // Drawn at the box's size on a canvas, or an <img> where that cannot be done.
        const canvas = row?.querySelector(".picture-box canvas");
        if (canvas?.width > 0) return canvas.width / canvas.height;
        const img = row?.querySelector(".picture-box img");
        return img?.complete && img.naturalWidth > 0 ? img.naturalWidth / img.naturalHeight : null;
      }, meta.name),
    "the picture's row with its preview",
    STEP_MS,
  );
  assert.ok(Math.abs(shown - 64 / 48) < 0.05, `the preview keeps the picture's shape (${shown})`);
});

test("a picture clip copied back with Enter is on the clipboard and not sent again", async () => {
  const [{ meta }] = await waitPictureClips(1, "the picture of the first test");
  const before = (await pictureClips()).length;
  const eventsBefore = (await pictureEvents()).length;
  const chosen = await device.run((name) => {
    const row = [...document.querySelectorAll(".clip-row")].find(
      (r) => r.querySelector(".picture-caption bdi")?.textContent === name,
    );
    row?.click();
    document.activeElement?.blur();
    return row?.dataset.clipId ?? null;
  }, meta.name);
  assert.ok(chosen, "the picture's row");
  await waitFor(
    () => device.run((id) => document.querySelector(".clip-row.selected")?.dataset.clipId === id, chosen),
    "the picture's row selected",
  );
  await device.page.press(Keys.Enter);
  const targets = await waitFor(
    async () => {
      const offered = await sh("xclip", ["-selection", "clipboard", "-o", "-t", "TARGETS"]).catch(() => "");
      return offered.includes("image/png") ? offered : null;
    },
    "the picture on the clipboard",
    STEP_MS,
  );
  assert.match(targets, /application\/x-vemtra-own-copy/, "marked as this program's own copy");
  const pasted = Buffer.from(
    await sh("xclip", ["-selection", "clipboard", "-o", "-t", "image/png"], { encoding: "buffer" }),
  );
  assert.deepEqual(pngSize(pasted), { width: 64, height: 48 });
  await expectOnlyMarkerNext(before, eventsBefore);
});

test("a picture over the limit is not sent, and the window says why once", async () => {
  const before = (await pictureClips()).length;
  const eventsBefore = (await pictureEvents()).length;
  // Random pixels barely compress: just over the limit, made in a moment.
  const width = 2048;
  const height = Math.ceil(kLimit / (width * 4)) + 1;
  const large = encodePng({ width, height, pixels: randomBytes(width * height * 4), channels: 4 });
  assert.ok(large.length > kLimit);
  await copyText(large, "image/png");
  const toast = await device.page.waitText(".toast-bar .toast-text", /couldn't send picture/, STEP_MS);
  assert.match(toast, /is over the 32\.0 MB limit for copied pictures/);
  assert.deepEqual((await pictureEvents()).slice(eventsBefore), [
    { tooLarge: true, size: large.length, limit: kLimit },
  ]);
  await expectOnlyMarkerNext(before, eventsBefore + 1);
});

test("a picture marked as a password manager's is not sent", async () => {
  const before = (await pictureClips()).length;
  const eventsBefore = (await pictureEvents()).length;
  const file = join(scratch, "marked.png");
  await writeFile(file, pngPicture(16, 16));
  const owner = spawnOwned(clipboardOwnerBinary, [`image/png@${file}`, "x-kde-passwordManagerHint=secret"], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  let served = "";
  owner.stdout.on("data", (chunk) => (served += chunk));
  // The hint's value is the last thing the watcher asks for: it has decided.
  await waitFor(async () => served.includes("served x-kde-passwordManagerHint\n"), "the watcher to ask", STEP_MS);
  await expectOnlyMarkerNext(before, eventsBefore);
});
