// What a user does on the screens of one device, found by the texts the
// screens show: signing up or in against a given service, pairing, reading
// the clip list.
import { waitFor } from "../../integration/lib/desktop.mjs";
import { Keys } from "../../integration/lib/page.mjs";

// A step that crosses the service and the other device's next sync pass
// (2 s) or poll: bounded, never a guess at how long it takes.
export const STEP_MS = 20_000;

/** Signs up (`mode` "Sign up") or logs in ("Log in") through the welcome screen and the form. */
export async function signIn(device, mode, baseUrl, email, password) {
  const { page } = device;
  await page.clickButton(mode, STEP_MS);
  await page.waitText(".sign-in h1", mode === "Sign up" ? "Create an account" : "Log in");
  await page.click(".server-button");
  await page.typeOver(".server-field", baseUrl);
  await page.press(Keys.Escape);
  await page.waitText(".server-button", `server: ${new URL(baseUrl).host}`);
  await page.type('input[type="email"]', email);
  await page.type('input[type="password"]', password);
  await device.shot(mode === "Sign up" ? "sign-up" : "log-in");
  await page.press(Keys.Enter);
  await page.find(".main-window", STEP_MS);
}

/** Waits until the device holds the account key: the account menu offers the recovery key. */
export async function waitReady(device) {
  await waitFor(
    async () => {
      const locked = await device.run(() => Boolean(document.querySelector(".pairing-banner")));
      if (locked) return false;
      await device.page.click(".account-button");
      const item = await device.page.text(".account-menu .menu-item");
      await device.page.click(".account-button");
      return item?.includes("End-to-end encrypted · recovery key");
    },
    `${device.name} to hold the account key`,
    STEP_MS,
    250,
  );
}

/** The texts of the rows of the clip list, top first (a file row gives its file name). */
export function rowTexts(device) {
  return device.run(() =>
    [...document.querySelectorAll(".clip-row")].map(
      (row) => (row.querySelector(".text, .file-name, .code, .link")?.textContent ?? "").trim(),
    ),
  );
}

/** Waits until `predicate(rows)` holds on the device's list; answers the rows. */
export async function waitRows(device, predicate, what, ms = STEP_MS) {
  let rows = [];
  try {
    return await waitFor(
      async () => {
        rows = await rowTexts(device);
        return predicate(rows) ? rows : null;
      },
      `${what} on ${device.name}`,
      ms,
      100,
    );
  } catch (error) {
    throw new Error(`${error.message} (rows: ${JSON.stringify(rows)})`);
  }
}

/** Waits for a row reading `text` on the device. */
export function waitRow(device, text, ms = STEP_MS) {
  return waitRows(device, (rows) => rows.includes(text), `the row "${text}"`, ms);
}

/**
 * Selects the row reading `text` as a click on it does: the row is chosen
 * and no text field keeps the focus (a pointer click could land on one of
 * the row's buttons, which show under the pointer).
 */
export async function selectRow(device, text) {
  const id = await device.run((wanted) => {
    const row = [...document.querySelectorAll(".clip-row")].find((r) =>
      [...r.querySelectorAll(".text, .file-name, .code, .link")].some((e) => e.textContent.trim() === wanted),
    );
    row?.click();
    document.activeElement?.blur();
    return row?.dataset.clipId ?? null;
  }, text);
  if (!id) throw new Error(`no row "${text}" on ${device.name}`);
  await waitFor(
    () => device.run((wanted) => document.querySelector(".clip-row.selected")?.dataset.clipId === wanted, id),
    `the row "${text}" selected on ${device.name}`,
  );
}

/** The six digits of a pairing code as shown, or null when it shows none. */
export function codeDigits(shown) {
  const digits = (shown ?? "").replace(/\s/g, "");
  return /^\d{6}$/.test(digits) ? digits : null;
}

/**
 * Signs up on `a` (which makes the account key) and logs in on `b` with the
 * same account, then pairs `b` as the user does: both screens show the same
 * six-digit code, `a` approves it and `b` confirms it. Answers the code.
 * `beforeApprove`, when given, runs once `b` has confirmed and before `a`
 * approves (a bench times the approval from there).
 */
export async function signUpAndPair(a, b, { baseUrl, email, password, beforeApprove }) {
  await signIn(a, "Sign up", baseUrl, email, password);
  await waitReady(a);
  await a.shot("main-empty");

  await signIn(b, "Log in", baseUrl, email, password);
  await b.page.waitText(".pairing-banner", /Open vemtra on another signed-in device and approve this computer/, STEP_MS);
  await b.shot("pairing-banner");

  await a.page.waitText('.dialog-panel[aria-label="New device wants your encrypted clips"] .dialog-text', /just signed in/, STEP_MS);
  await a.shot("approval-prompt");
  await a.page.clickButton("It's me, continue");
  const codeOnA = codeDigits(await a.page.waitText(".approval-code", /\d/, STEP_MS));
  const codeOnB = codeDigits(await b.page.waitText(".pair-code", /\d/, STEP_MS));
  if (!codeOnA || codeOnA !== codeOnB) throw new Error(`the codes differ: ${codeOnA} on ${a.name}, ${codeOnB} on ${b.name}`);
  await a.shot("approval-code");
  await b.shot("pairing-code");

  await b.page.clickButton("It matches");
  await beforeApprove?.();
  await a.page.clickButton("It matches, approve");
  await waitReady(b);
  return codeOnA;
}
