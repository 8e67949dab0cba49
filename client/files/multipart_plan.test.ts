import { describe, expect, it } from "vitest";
import type { MultipartUploadGrant } from "../service";
import {
  checkFinishedParts,
  checkGrant,
  checkPartUrls,
  kPartPlanMessage,
  kPartSizeMessage,
  kPartsMissingMessage,
  kPartUrlsMessage,
  partBatches,
  partRange,
} from "./multipart_plan";

const MiB = 1_048_576;
const grant = (partSize: number, partCount: number): MultipartUploadGrant => ({
  mode: "multipart",
  key: "k",
  uploadId: "u",
  partSize,
  partCount,
});

describe("partBatches", () => {
  it("asks for 24 part numbers at a time, the last batch short", () => {
    const batches = partBatches(50);
    expect(batches.map((b) => [b[0], b.at(-1), b.length])).toEqual([
      [1, 24, 24],
      [25, 48, 24],
      [49, 50, 2],
    ]);
    expect(partBatches(24)).toHaveLength(1);
  });
});

describe("checkGrant", () => {
  const size = 100 * MiB + 7;
  it.each([
    ["8 MiB parts covering the body", 8 * MiB, 13, null],
    ["a part size not a multiple of 4 MiB", 5_000_000, 21, kPartSizeMessage],
    // 0 is a multiple of everything: it must not pass as one.
    ["a part size of 0", 0, 0, kPartSizeMessage],
    ["a negative part size", -4 * MiB, 1, kPartSizeMessage],
    ["too few parts for the body (the last bytes would never be sent)", 8 * MiB, 12, kPartPlanMessage],
    ["more parts than the body fills", 8 * MiB, 14, kPartPlanMessage],
  ])("%s", (_, partSize, partCount, message) => {
    const check = () => checkGrant(grant(partSize, partCount), size);
    if (message) expect(check).toThrow(message);
    else expect(check).not.toThrow();
  });
});

describe("partRange", () => {
  it("ends the last part at the encrypted size", () => {
    expect(partRange(1, 8 * MiB, 20 * MiB)).toEqual({ start: 0, end: 8 * MiB });
    expect(partRange(3, 8 * MiB, 20 * MiB)).toEqual({ start: 16 * MiB, end: 20 * MiB });
  });
});

describe("checkPartUrls", () => {
  const url = (partNumber: number) => ({ partNumber, url: `http://s/${partNumber}` });
  it("keeps the answer's order when it names exactly the parts asked for", () => {
    expect(checkPartUrls([1, 2, 3], [url(3), url(1), url(2)]).map((p) => p.partNumber)).toEqual([3, 1, 2]);
  });
  it.each([
    ["a part left out", [url(1), url(2)]],
    ["a part twice", [url(1), url(2), url(2), url(3)]],
    ["a part twice in place of another", [url(1), url(1), url(3)]],
    ["a part not asked for", [url(1), url(2), url(3), url(4)]],
    ["no parts member", undefined],
  ])("refuses %s", (_, parts) => {
    expect(() => checkPartUrls([1, 2, 3], parts)).toThrow(kPartUrlsMessage);
  });
});

describe("checkFinishedParts", () => {
  const part = (partNumber: number) => ({ partNumber, etag: `"e${partNumber}"` });
  it("accepts every part once in any order", () => {
    expect(() => checkFinishedParts([part(2), part(1), part(3)], 3)).not.toThrow();
  });
  it.each([
    ["one missing", [part(1), part(2)]],
    ["one twice and one missing", [part(1), part(1), part(3)]],
    ["one beyond the count", [part(1), part(2), part(4)]],
  ])("refuses %s", (_, parts) => {
    expect(() => checkFinishedParts(parts, 3)).toThrow(kPartsMissingMessage);
  });
});
