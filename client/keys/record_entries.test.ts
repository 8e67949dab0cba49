import { describe, expect, it } from "vitest";
import { joinRecord, splitRecord } from "./record_entries";

const record = (previous: string[], extra = {}) => JSON.stringify({ v: 2, userId: "u", key: "K", previous, ...extra });
const keys = (n: number) => Array.from({ length: n }, (_, i) => `key${i}`.padEnd(44, "="));

describe("key record entries", () => {
  it("leaves a record that fits, or text that is no record, whole", () => {
    expect(splitRecord(record(keys(3)), 1_280)).toEqual({ head: record(keys(3)), parts: [] });
    const junk = "x".repeat(2_000);
    expect(splitRecord(junk, 1_280)).toEqual({ head: junk, parts: [] });
  });

  it.each([
    { name: "many keys, other members kept", text: record(keys(100), { pins: { a: 1 } }) },
    { name: "just over the limit", text: record(keys(27)) },
  ])("splits and joins back: $name", ({ text }) => {
    const { head, parts } = splitRecord(text, 1_280);
    expect([head, ...parts].every((entry) => entry.length <= 1_280)).toBe(true);
    expect(JSON.parse(head)).toMatchObject({ key: "K", more: parts.length });
    expect(joinRecord(head, parts)).toBe(text);
  });

  it("a lost part loses only its own keys", () => {
    const { head, parts } = splitRecord(record(keys(100)), 1_280);
    const joined = JSON.parse(joinRecord(head, [null, ...parts.slice(1)])) as { previous: string[] };
    expect(joined.previous).toEqual(keys(100).slice(JSON.parse(parts[0]!).length));
  });
});
