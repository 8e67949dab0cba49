// Credential and viewer-key commands end to end: the page's bridge module,
// the host's dispatcher and the Secret Service of the session's keyring.
import assert from "node:assert/strict";

import { Host } from "./lib/host.mjs";
import { after, before, test } from "./lib/suite.mjs";

let host;
before(async () => {
  host = await Host.start();
});
after(async () => {
  await host?.stop();
});

const tooLongValue =
  "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars";
const tooLongUser = "Attribute 'user' is longer than platform limit of 513 chars";

// Each row runs in order against one host; `then` reads the state back.
// value: the expected result; error: the exact text, or a pattern for the
// bridge's own argument errors (which must name the command and the argument).
const steps = [
  ["nothing stored reads as null, not a failure", "secret_get", { account: "e2ee" }, { value: null }],
  ["non-ASCII and astral text round-trips", "secret_set", { account: "e2ee", value: "clé 🔑 ключ" },
    { value: null, then: ["secret_get", { account: "e2ee" }, "clé 🔑 ключ"] }],
  ["an empty value is stored, and reads as empty, not null", "secret_set", { account: "e2ee", value: "" },
    { value: null, then: ["secret_get", { account: "e2ee" }, ""] }],
  ["1,280 UTF-16 units fit", "secret_set", { account: "e2ee", value: "x".repeat(1280) },
    { value: null, then: ["secret_get", { account: "e2ee" }, "x".repeat(1280)] }],
  // A byte or scalar count instead of UTF-16 units would accept this.
  ["1,281 units fail and keep the old value", "secret_set", { account: "e2ee", value: "y".repeat(1281) },
    { error: tooLongValue, then: ["secret_get", { account: "e2ee" }, "x".repeat(1280)] }],
  ["astral characters count two units each", "secret_set", { account: "e2ee", value: "🔑".repeat(641) },
    { error: tooLongValue, then: ["secret_get", { account: "e2ee" }, "x".repeat(1280)] }],
  ["640 astral characters (1,280 units) fit", "secret_set", { account: "token", value: "🔑".repeat(640) },
    { value: null, then: ["secret_get", { account: "token" }, "🔑".repeat(640)] }],
  ["accounts are separate entries", "secret_get", { account: "e2ee" }, { value: "x".repeat(1280) }],
  ["a 513-byte account is accepted", "secret_get", { account: "a".repeat(513) }, { value: null }],
  ["a 514-byte account is refused", "secret_get", { account: "a".repeat(514) }, { error: tooLongUser }],
  ["the account limit counts UTF-8 bytes", "secret_set", { account: "é".repeat(257), value: "v" },
    { error: tooLongUser }],
  ["delete removes", "secret_delete", { account: "e2ee" },
    { value: null, then: ["secret_get", { account: "e2ee" }, null] }],
  ["delete of nothing succeeds", "secret_delete", { account: "e2ee" }, { value: null }],
  ["missing account", "secret_get", {}, { error: /secret_get.*account/ }],
  ["account of the wrong type", "secret_delete", { account: 7 }, { error: /secret_delete.*account/ }],
  ["missing value", "secret_set", { account: "e2ee" }, { error: /secret_set.*value/ }],
  ["value of the wrong type", "secret_set", { account: "e2ee", value: null },
    { error: /secret_set.*value/, then: ["secret_get", { account: "e2ee" }, null] }],

  ["the viewer key starts empty", "viewer_key_get", {}, { value: null }],
  ["viewer key set", "viewer_key_set", { value: '{"clip":"c1"}' },
    { value: null, then: ["viewer_key_get", {}, '{"clip":"c1"}'] }],
  ["a value of the wrong type is refused and changes nothing", "viewer_key_set", { value: 5 },
    { error: /viewer_key_set.*value/, then: ["viewer_key_get", {}, '{"clip":"c1"}'] }],
  ["value left out clears", "viewer_key_set", {}, { value: null, then: ["viewer_key_get", {}, null] }],
  ["null clears", "viewer_key_set", { value: "k2" }, { value: null }],
  ["null clears (2)", "viewer_key_set", { value: null }, { value: null, then: ["viewer_key_get", {}, null] }],

  ["an unknown command is refused", "secret_list", {}, { error: /secret_list/ }],
];

test("credential and viewer-key commands: results and failure texts", async (t) => {
  for (const [name, command, args, expected] of steps) {
    await t.test(name, async () => {
      const r = await host.call(command, args);
      if ("error" in expected) {
        assert.equal(r.ok, false, `${command} should fail, answered ${JSON.stringify(r.value)}`);
        if (expected.error instanceof RegExp) assert.match(r.error, expected.error);
        else assert.equal(r.error, expected.error);
      } else {
        assert.deepEqual(r, { ok: true, value: expected.value });
      }
      if (expected.then) {
        const [readCommand, readArgs, want] = expected.then;
        assert.deepEqual(await host.call(readCommand, readArgs), { ok: true, value: want });
      }
    });
  }
});

test("the viewer key is shared by a second document and lost on restart", async () => {
  await host.ok("viewer_key_set", { value: "shared" });
  // A reload stands in for the other window: a new document, the same host.
  await host.session.execute(() => location.reload());
  await host.inject();
  assert.equal(await host.ok("viewer_key_get"), "shared");
  await host.stop();
  host = await Host.start();
  assert.equal(await host.ok("viewer_key_get"), null);
});

test("secrets outlive the host", async () => {
  await host.ok("secret_set", { account: "persist", value: "kept" });
  await host.stop();
  host = await Host.start();
  assert.equal(await host.ok("secret_get", { account: "persist" }), "kept");
  await host.ok("secret_delete", { account: "persist" });
});
