import { describe, expect, it } from "vitest";
import { adoptedRecord, keyRecordText, parseKeyRecord, retiredRecord } from "./key_record";

const me = "11111111-1111-4111-8111-111111111111";

describe("parseKeyRecord", () => {
  it.each([
    ["no text", undefined, undefined],
    ["text that is not JSON", "{", undefined],
    ["JSON that is not an object", "42", undefined],
    ["another user's record (ignored, not deleted)", JSON.stringify({ v: 2, userId: "other", key: "k" }), undefined],
    ["a record without a key", JSON.stringify({ v: 2, userId: me }), undefined],
    [
      "the current form",
      JSON.stringify({ v: 2, userId: me, key: "k", previous: ["a"] }),
      { v: 2, userId: me, key: "k", previous: ["a"] },
    ],
    [
      "the key id whose migration ran",
      JSON.stringify({ v: 2, userId: me, key: "k", previous: [], migrated: "m" }),
      { v: 2, userId: me, key: "k", previous: [], migrated: "m" },
    ],
    [
      "the older form naming the key dataKey",
      JSON.stringify({ userId: me, dataKey: "d" }),
      { v: 2, userId: me, key: "d", previous: [] },
    ],
    [
      "key wins over dataKey",
      JSON.stringify({ userId: me, key: "k", dataKey: "d" }),
      { v: 2, userId: me, key: "k", previous: [] },
    ],
  ])("%s", (_name, text, expected) => {
    expect(parseKeyRecord(text, me)).toEqual(expected);
  });

  it("writes the older form back in the current form, members in order", () => {
    const old = parseKeyRecord(JSON.stringify({ userId: me, dataKey: "d", previous: ["a"] }), me);
    expect(keyRecordText(adoptedRecord(old, me, "n"))).toBe(`{"v":2,"userId":"${me}","key":"n","previous":["a","d"]}`);
  });

  it("keeps the migrated key id through adoption and writing", () => {
    const record = { v: 2 as const, userId: me, key: "k", previous: [], migrated: "m" };
    expect(parseKeyRecord(keyRecordText(adoptedRecord(record, me, "n")), me)?.migrated).toBe("m");
  });
});

describe("adopting and retiring keys", () => {
  it("never keeps the adopted key or a repeat in previous", () => {
    const record = { v: 2 as const, userId: me, key: "b", previous: ["a", "c", "a", "b"] };
    expect(adoptedRecord(record, me, "c").previous).toEqual(["a", "b"]);
    expect(adoptedRecord(undefined, me, "c").previous).toEqual([]);
  });

  it("keeps a retired key as key and appends it to previous once", () => {
    const retired = retiredRecord({ v: 2, userId: me, key: "b", previous: ["a", "b"] });
    expect(retired).toEqual({ v: 2, userId: me, key: "b", previous: ["a", "b"] });
  });
});
