import { describe, expect, test } from "vitest";
import { ApiError } from "../service";
import { isHeld, isRetryable, MissingKeyError, statusFromFailure } from "./failures";
import {
  enqueue,
  kOutboxMax,
  outboxOwner,
  outboxRecordText,
  parseOutboxRecord,
  withoutItem,
  type OutboxItem,
} from "./outbox";

const item = (content: string, target: OutboxItem["target"] = "all"): OutboxItem => ({ content, target });

describe("failures", () => {
  // [failure, retryable, held, status]
  const cases: [string, unknown, boolean, boolean, string][] = [
    ["no answer", new ApiError("Server unreachable", 0, "network"), true, false, "offline"],
    ["500", new ApiError("boom", 500, "http_error"), true, false, "error"],
    ["503", new ApiError("down", 503, "unavailable"), true, false, "error"],
    ["key refused", new ApiError("key", 400, "e2ee_key"), true, false, "error"],
    ["session expired", new ApiError("Unauthorized", 401, "unauthorized"), false, true, "unauthorized"],
    ["rate limited", new ApiError("slow down", 429, "rate_limited"), false, true, "error"],
    ["no key on this computer", new MissingKeyError(false), false, true, "waiting"],
    ["a refusal for good", new ApiError("too long", 400, "validation"), false, false, "error"],
    ["not an ApiError", new Error("x"), false, false, "error"],
  ];
  test.each(cases)("%s", (_name, failure, retryable, held, status) => {
    expect(isRetryable(failure)).toBe(retryable);
    expect(isHeld(failure)).toBe(held);
    expect(statusFromFailure(failure)).toBe(status);
  });

  test("missing-key texts", () => {
    expect(new MissingKeyError(false).message).toBe("Approve this computer from another device to send clips.");
    expect(new MissingKeyError(true).message).toBe(
      "This team's encryption key hasn't reached this computer yet. Try again in a moment.",
    );
  });
});

describe("outbox queue", () => {
  test("the same text and target is queued once, at the later position", () => {
    const queue = enqueue(enqueue(enqueue([], item("x")), item("y")), item("x"));
    expect(queue.map((i) => i.content)).toEqual(["y", "x"]);
  });

  test("the same text for another target is a separate item", () => {
    const queue = enqueue(enqueue([], item("x")), item("x", "team:t1"));
    expect(queue).toHaveLength(2);
  });

  test("51 texts leave the newest 50", () => {
    let queue: readonly OutboxItem[] = [];
    for (let i = 0; i < 51; i++) queue = enqueue(queue, item(`t${i}`));
    expect(queue).toHaveLength(kOutboxMax);
    expect(queue[0]?.content).toBe("t1");
    expect(queue[49]?.content).toBe("t50");
  });

  test("removal by identity keeps an equal newer item", () => {
    const first = item("x");
    const queue = enqueue(enqueue([], first), item("y"));
    const replaced = enqueue(queue, item("x"));
    expect(withoutItem(replaced, first).map((i) => i.content)).toEqual(["y", "x"]);
  });
});

describe("outbox record", () => {
  const owner = outboxOwner("http://127.0.0.1:8790/", "user-1");

  test("the owner names the account on its server, not the session", () => {
    expect(owner).toMatch(/^[0-9a-f]{64}$/);
    expect(outboxOwner(" http://127.0.0.1:8790 ", "user-1")).toBe(owner);
    expect(outboxOwner("http://127.0.0.1:8790", "user-2")).not.toBe(owner);
    expect(outboxOwner("http://other:8790", "user-1")).not.toBe(owner);
  });

  const record = outboxRecordText(owner, [item("a"), item("b", "team:t")]);
  const cases: [string, string | null, string[]][] = [
    ["own record", record, ["a", "b"]],
    ["another account's record", outboxRecordText("f".repeat(64), [item("a")]), []],
    ["missing", null, []],
    ["not JSON", "{nope", []],
    [
      "items of the wrong shape are skipped",
      JSON.stringify({ owner, items: [{ content: 1 }, item("ok"), { content: "x", target: "bogus" }] }),
      ["ok"],
    ],
  ];
  test.each(cases)("%s", (_name, text, contents) => {
    expect(parseOutboxRecord(text, owner).map((i) => i.content)).toEqual(contents);
  });

  test("the record holds only owner and items", () => {
    expect(Object.keys(JSON.parse(record) as object)).toEqual(["owner", "items"]);
  });
});
