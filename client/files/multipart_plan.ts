// The rules a multipart grant and the service's part URL answers must meet
// before any byte is sent or the upload is completed. A grant that does not
// add up would otherwise complete with parts missing.
import type { MultipartUploadGrant, PartUrl, UploadedPart } from "../service";
import { kFiles } from "./limits";

export const kPartSizeMessage = "Server part size doesn't fit encrypted chunks";
export const kPartPlanMessage = "Server upload plan doesn't fit the file";
export const kPartUrlsMessage = "Server sent the wrong part URLs";
export const kPartsMissingMessage = "Upload is missing parts";

/** The part numbers asked for in each part-URL request, in order. */
export function partBatches(partCount: number, batch: number = kFiles.partUrlBatch): number[][] {
  const batches: number[][] = [];
  for (let first = 1; first <= partCount; first += batch) {
    const numbers: number[] = [];
    for (let n = first; n <= Math.min(first + batch - 1, partCount); n++) numbers.push(n);
    batches.push(numbers);
  }
  return batches;
}

/** Refuses a grant whose parts are not whole chunks or do not cover the body exactly. */
export function checkGrant(grant: MultipartUploadGrant, encryptedSize: number): void {
  const { partSize, partCount } = grant;
  if (!Number.isSafeInteger(partSize) || partSize <= 0 || partSize % kFiles.partSizeUnit !== 0) {
    throw new Error(kPartSizeMessage);
  }
  if (!Number.isSafeInteger(partCount) || partCount !== Math.ceil(encryptedSize / partSize)) {
    throw new Error(kPartPlanMessage);
  }
}

/** The byte range of the encrypted body that one part carries. */
export function partRange(partNumber: number, partSize: number, encryptedSize: number) {
  return { start: (partNumber - 1) * partSize, end: Math.min(encryptedSize, partNumber * partSize) };
}

/** The answer's entries, in the order returned, once they name exactly the parts asked for. */
export function checkPartUrls(asked: readonly number[], parts: readonly PartUrl[] | undefined): PartUrl[] {
  const wanted = new Set(asked);
  const seen = new Set<number>();
  for (const part of parts ?? []) {
    if (!wanted.has(part.partNumber) || seen.has(part.partNumber) || typeof part.url !== "string") {
      throw new Error(kPartUrlsMessage);
    }
    seen.add(part.partNumber);
  }
  if (seen.size !== wanted.size) throw new Error(kPartUrlsMessage);
  return [...(parts ?? [])];
}

/** Completion needs every part 1 … partCount exactly once. */
export function checkFinishedParts(parts: readonly UploadedPart[], partCount: number): void {
  const numbers = new Set(parts.map((p) => p.partNumber));
  const complete =
    parts.length === partCount &&
    numbers.size === partCount &&
    parts.every((p) => Number.isInteger(p.partNumber) && p.partNumber >= 1 && p.partNumber <= partCount);
  if (!complete) throw new Error(kPartsMissingMessage);
}
