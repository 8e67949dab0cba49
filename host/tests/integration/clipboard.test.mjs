// The clipboard watcher seen from the page: which clipboard changes made by
// other programs arrive as `clipboard-text`, and the page's own writes.
import assert from "node:assert/strict";

import { Host, clipboardOwnerBinary } from "./lib/host.mjs";
import { copyText, copyWithTargets, pasteText, waitFor } from "./lib/desktop.mjs";
import { after, before, test } from "./lib/suite.mjs";

// That a change was not reported shows in the next report: a marker copied
// after it must come next.
let markers = 0;

let host;
before(async () => {
  await copyText("on the clipboard before the start");
  host = await Host.start();
  await host.page(async () => {
    window.clips = [];
    await window.vemtraHost.listen("clipboard-text", (text) => window.clips.push(text));
  });
});
after(async () => {
  await host?.stop();
});

const reported = () => host.session.execute(() => window.clips);

/** Waits until exactly `expected` has been reported so far, in order. */
async function expectReported(expected) {
  await waitFor(async () => (await reported()).length >= expected.length, `${expected.length} reports`, 5000);
  assert.deepEqual(await reported(), expected);
}

/** Copies a marker and expects it to be the next report after `expected`. */
async function expectOnlyMarkerNext(expected) {
  const marker = `marker ${++markers}`;
  await copyText(marker);
  expected.push(marker);
  await expectReported(expected);
}

async function copyWithOwner(text, targets) {
  const owner = await copyWithTargets(clipboardOwnerBinary, text, targets);
  // The watcher asks an owner for its targets, then for the hint's value if
  // it offers one: the last request means the watcher has decided.
  await owner.served("x-kde-passwordManagerHint" in targets ? "x-kde-passwordManagerHint" : "TARGETS");
  // The owner exits once another program takes the clipboard.
  return owner;
}

test("clipboard-text reports new texts of other programs, once each", async () => {
  const expected = [];
  const steps = [
    // [what is copied, is it reported, why]
    ["alpha", true, "a new text"],
    ["alpha", false, "a repeat"],
    ["beta", true, "another text"],
    ["alpha", true, "A, B, A reports A again"],
    ["   ", false, "blank"],
    [" \t\n\u00a0\u2003", false, "Unicode white space only"],
    ["  x  ", true, "surrounding spaces are kept"],
    ["é".repeat(100_000), true, "100,000 characters, 200,000 bytes"],
    ["𝄞".repeat(60_000), true, "60,000 characters, 120,000 UTF-16 units"],
    ["z".repeat(100_001), false, "one character too long"],
    ["alpha", true, "the watcher goes on after a refused text"],
    ["z".repeat(100_001), false, "a refused long text stays refused"],
  ];
  for (const [text, reportedToo] of steps) {
    await copyText(text);
    if (reportedToo) {
      expected.push(text);
      await expectReported(expected);
    } else {
      await expectOnlyMarkerNext(expected);
    }
  }
  assert.equal((await reported()).includes("on the clipboard before the start"), false);
});

test("content marked as not to be monitored is never reported nor remembered", async () => {
  const expected = [...(await reported())];
  for (const targets of [
    { "x-kde-passwordManagerHint": "secret" },
    { ExcludeClipboardContentFromMonitorProcessing: "" },
    { "Clipboard Viewer Ignore": "" },
  ]) {
    const secret = `hunter2 ${Object.keys(targets)[0]}`;
    await copyWithOwner(secret, targets);
    assert.deepEqual(await reported(), expected, `${Object.keys(targets)[0]} hides the text`);
    // Had the hidden text become the last text, this copy would count as a repeat.
    await copyText(secret);
    expected.push(secret);
    await expectReported(expected);
  }
});

test("a picture alone is not reported; text afterwards is", async () => {
  const expected = [...(await reported())];
  // A 1 × 1 PNG.
  const png = Buffer.from(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==",
    "base64",
  );
  await copyText(png, "image/png");
  await copyText("after the picture");
  expected.push("after the picture");
  await expectReported(expected);
});

test("the page's own clipboard writes reach the system clipboard and come back", async () => {
  const expected = [...(await reported())];
  await host.page(() => window.vemtraHost.writeText("written by the page ✓"));
  assert.equal(await pasteText(), "written by the page ✓");
  expected.push("written by the page ✓");
  await expectReported(expected);
});
