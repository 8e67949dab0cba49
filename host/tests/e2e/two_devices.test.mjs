// Two computers of one user, each a real host on its own display with its
// own keyring, against one real service: pairing, copying on one and finding
// it on the other, sending, pin and delete, a file, a team, and a start over
// with the recovery words. Everything is done through the screens; the
// steps build on each other and run in order.
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import { join, resolve } from "node:path";

import { waitFor, windowRole, windowsOf } from "../integration/lib/desktop.mjs";
import { Keys } from "../integration/lib/page.mjs";
import { startService } from "../integration/lib/service.mjs";
import { screenshotWindow } from "../integration/lib/screenshot.mjs";
import { after, before, test } from "../integration/lib/suite.mjs";
import { clientModules } from "../integration/lib/client_modules.mjs";
import { startDevices } from "./lib/device.mjs";
import {
  rowTexts,
  selectRow,
  signUpAndPair,
  STEP_MS,
  waitReady,
  waitRow,
  waitRows,
} from "./lib/flows.mjs";
import { tinyPdf } from "./lib/fixtures.mjs";

const shots = resolve(
  import.meta.dirname,
  "../../../build/screenshots/two-devices",
);
const account = {
  email: `two${Date.now()}@example.com`,
  password: "correct horse battery",
};

let service;
let a;
let b;

before(async () => {
  await mkdir(shots, { recursive: true });
  service = await startService();
  account.baseUrl = service.baseUrl;
  [a, b] = await startDevices(["A", "B"], shots);
});
after(async () => {
  await Promise.allSettled([a?.stop(), b?.stop()]);
  await service?.stop();
});

/** Whether the row reading `text` carries the pin mark, or null without such a row. */
function pinned(device, text) {
  return device.run((wanted) => {
    const row = [...document.querySelectorAll(".clip-row")].find(
      (r) => r.querySelector(".text")?.textContent === wanted,
    );
    return row ? Boolean(row.querySelector(".meta .mark-fg")) : null;
  }, text);
}

/** Chooses a send target from the composer's menu by its label. */
async function chooseTarget(device, label) {
  await device.page.click(".target-button");
  await device.page.find(".target-menu");
  await device.shot("send-target-menu");
  const chosen = await device.run((wanted) => {
    const item = [...document.querySelectorAll(".target-item")].find(
      // Names others chose are drawn isolated: the marks are not seen.
      (i) =>
        i
          .querySelector(".target-label")
          ?.textContent?.replace(/[\u2066-\u2069]/g, "") === wanted,
    );
    item?.click();
    return Boolean(item);
  }, label);
  assert.ok(chosen, `the target "${label}" is in the menu`);
}

/** Types a text into the composer and sends it with Enter. */
async function send(device, text) {
  await device.page.type(".composer-field", text);
  await device.page.press(Keys.Enter);
}

test(
  "sign up on A; B logs in, shows the same code as A's approval and becomes ready",
  { timeout: 120_000 },
  async () => {
    const code = await signUpAndPair(a, b, account);
    assert.match(code, /^\d{6}$/);
    await b.shot("main-paired");
  },
);

test("a copy on A reaches B; Enter on B copies it back without making it a clip again", async () => {
  const text = `copied on A ${Date.now()}`;
  const later = `copied on A later ${Date.now()}`;
  await a.copy(text);
  await waitRow(b, text);
  // A newer clip above it: only the copy-back rule keeps it from being sent
  // again (not the rule for the newest clip), and a clip sent again would be
  // raised above this one.
  await a.copy(later);
  await waitRows(
    b,
    (rows) => rows[0] === later && rows[1] === text,
    "the later copy above the first",
  );
  await selectRow(b, text);
  await b.shot("main-selected");
  await b.recordEvents();
  await b.page.press(Keys.Enter);
  await waitFor(
    async () => (await b.clipboard()) === text,
    "the text on B's clipboard",
    STEP_MS,
  );
  // B's own watcher reports the copy-back to the page, which must not send it.
  await waitFor(
    async () => (await b.eventsSeen("clipboard-text")).includes(text),
    "the copy-back reported to B's page",
    STEP_MS,
  );

  // A copy sent after it: once it is a row on both, a copy-back sent before
  // it would have raised its clip above the later one.
  const marker = `copied on B ${Date.now()}`;
  await b.copy(marker);
  for (const device of [a, b]) {
    const rows = await waitRow(device, marker);
    assert.deepEqual(
      rows.slice(0, 3),
      [marker, later, text],
      `the order on ${device.name}`,
    );
    assert.equal(
      rows.filter((r) => r === text).length,
      1,
      `one row of the copied text on ${device.name}`,
    );
  }
});

test("a text typed in B's composer to computers appears on A", async () => {
  await chooseTarget(b, "Computers only");
  await b.page.waitText(".target-button", /Computers/);
  const text = `typed on B ${Date.now()}`;
  await send(b, text);
  await waitRow(a, text);
  await waitRow(b, text);
  const marked = await a.run(
    (wanted) =>
      [...document.querySelectorAll(".clip-row")]
        .find((r) => r.querySelector(".text")?.textContent === wanted)
        ?.querySelector('.meta [title="Only sent to computers"]') !== null,
    text,
  );
  assert.ok(marked, "A's row says it was only sent to computers");
});

test("a pin on A and a delete on B reach the other device", async () => {
  const [newest, older] = await rowTexts(a);
  assert.ok(newest && older, "A has two rows to work with");
  await selectRow(a, older);
  await a.page.chord(Keys.Control, "p");
  await waitRows(b, (rows) => rows[0] === older, "the pinned clip on top");
  assert.equal(await pinned(b, older), true);
  await b.shot("main-pinned");

  await selectRow(b, newest);
  await b.page.press(Keys.Delete);
  await waitRows(a, (rows) => !rows.includes(newest), `"${newest}" gone`);
  await waitRows(b, (rows) => !rows.includes(newest), `"${newest}" gone`);
  assert.equal(await pinned(a, older), true, "the pin is still there on A");
});

test(
  "a file picked on A is saved byte-exact on B and opens in B's viewer",
  { timeout: 90_000 },
  async () => {
    const name = `report-${Date.now()}.pdf`;
    const bytes = tinyPdf("two devices", randomBytes(4096));
    const picked = join(a.home, name);
    await writeFile(picked, bytes);
    await chooseTarget(a, "All devices");
    const input = await a.page.find('.composer input[type="file"]');
    await a.host.session.request("POST", `/element/${input}/value`, {
      text: picked,
    });

    await waitRow(b, name, 30_000);
    await selectRow(b, name);
    await b.page.press(Keys.Enter);
    const saved = join(b.home, "Downloads", name);
    await b.page.waitText(
      ".main-window",
      new RegExp(`saved ${name.replaceAll(".", "\\.")} to Downloads`),
      STEP_MS,
    );
    assert.ok(
      (await readFile(saved)).equals(bytes),
      "the saved file is byte-exact",
    );
    await b.shot("main-saved");

    const session = b.host.session;
    const main = await session.request("GET", "/window");
    await b.page.press(Keys.Space);
    const viewer = await waitFor(
      async () =>
        (await session.request("GET", "/window/handles")).find(
          (h) => h !== main,
        ),
      "the viewer's page",
      STEP_MS,
    );
    await session.request("POST", "/window", { handle: viewer });
    try {
      await b.page.waitText(".viewer-title", name, STEP_MS);
      // Painted: the page's canvas holds dark pixels of the text, and the
      // loading line is gone.
      await waitFor(
        () =>
          b.run(() => {
            const canvas = document.querySelector(".pdf-pages canvas");
            if (
              !canvas ||
              document.querySelector(".viewer-message") ||
              canvas.width === 0
            )
              return false;
            const { data } = canvas
              .getContext("2d")
              .getImageData(0, 0, canvas.width, canvas.height);
            for (let i = 0; i < data.length; i += 4)
              if (data[i + 3] > 0 && data[i] < 64) return true;
            return false;
          }),
        "the PDF's first page painted in the viewer",
        STEP_MS,
        250,
      );
      await b.host.page(
        () =>
          new Promise((done) =>
            requestAnimationFrame(() => requestAnimationFrame(done)),
          ),
      );
      const windows = await windowsOf(b.host.pid, ".*", b.env);
      for (const id of windows) {
        if ((await windowRole(id, b.env)) === "viewer")
          await screenshotWindow(id, join(shots, "viewer-pdf.png"), b.env);
      }
    } finally {
      await session.request("POST", "/window", { handle: main });
    }
  },
);

test(
  "a team made by the service's admin gets its key and a team clip reaches the other member",
  { timeout: 90_000 },
  async () => {
    const { stdout } = await service.admin(
      "team-create",
      "Crew",
      account.email,
    );
    assert.match(stdout, /\S/, "the admin command prints the team's id");
    // AccountInfo is read again when the window gains the focus.
    for (const device of [a, b]) {
      await device.refocus();
      await device.page.waitText(".filter-tabs", /Crew/, STEP_MS);
    }
    await chooseTarget(a, "Team: Crew");
    const text = `for the crew ${Date.now()}`;
    await send(a, text);
    await waitRow(b, text, 30_000);
    const teamRow = await b.run(
      (wanted) =>
        Boolean(
          [...document.querySelectorAll(".clip-row")]
            .find((r) => r.querySelector(".text")?.textContent === wanted)
            ?.querySelector(".meta .team"),
        ),
      text,
    );
    assert.ok(teamRow, "B shows it as a team clip");
    await b.shot("main-team");
  },
);

test(
  "start over on A locks B with the reset notice; B unlocks with A's recovery words",
  { timeout: 150_000 },
  async () => {
    // A loses its key (a new keyring), as when every device with it is gone.
    const client = await clientModules();
    const token = await a.host.ok("secret_get", { account: "session" });
    const me = await new client.ServiceClient({
      apiUrl: service.baseUrl,
      token,
    }).me();
    await a.host.ok("secret_delete", { account: `e2ee.${me.user.id}` });
    await a.stopHost();
    await a.startHost();
    await a.page.find(".typed-title", STEP_MS);
    await a.page.press(Keys.Enter);
    await a.page.waitText(".who .email", account.email, STEP_MS);
    await a.page.press(Keys.Enter);
    await a.page.waitText(".pairing-banner", /approve this computer/, STEP_MS);
    await a.page.clickButton("no other device?");
    await a.page.clickButton("start over");
    await a.page.type(".dialog-field", "start");
    await a.page.clickButton("Make a new key");
    await a.page.waitText(".dialog-error", 'Type "start over" to confirm');
    await a.shot("unlock-start-over");
    await a.page.type(".dialog-field", "Start Over ");
    await a.page.clickButton("Make a new key");
    await waitReady(a);

    await a.page.click(".account-button");
    await a.page.clickButton("End-to-end encrypted · recovery key");
    await a.page.clickButton("Show recovery key");
    await a.page.find(".word-grid li");
    const words = await a.run(() =>
      [...document.querySelectorAll(".word-grid li")].map((li) =>
        li.lastElementChild.textContent.trim(),
      ),
    );
    assert.equal(words.length, 24);
    await a.shot("status-recovery-words");
    await a.page.clickButton("Done");

    await b.refocus();
    await b.page.waitText(
      ".pairing-banner",
      /Your encryption key was reset on another device\./,
      STEP_MS,
    );
    await b.shot("banner-key-reset");
    await b.page.clickButton("no other device?");
    await b.page.type(".dialog-field", words.join(" "));
    await b.shot("unlock-recovery");
    await b.page.clickButton("Unlock");
    await waitReady(b);

    const text = `after the start over ${Date.now()}`;
    await a.copy(text);
    await waitRow(b, text);
  },
);
