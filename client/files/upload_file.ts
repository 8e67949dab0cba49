// One file's road to a file clip: grant, encrypted body to storage, completion.
import { type Clock, systemClock } from "../base";
import {
  encryptedFileSize,
  encryptFileChunk,
  fileChunkCount,
  fileMetaEnvelope,
  newFileCipher,
  PLAIN_CHUNK,
  SEALED_CHUNK,
  type DataKey,
  type FileCipher,
} from "../crypto";
import {
  formatSize,
  isSingleUpload,
  kLimits,
  parseSendTarget,
  type ClipAnswer,
  type ClipDestination,
  type MultipartUploadGrant,
  type SendTarget,
  type ServiceClient,
  type UploadedPart,
} from "../service";
import { kFiles } from "./limits";
import { releaseBytes } from "../base";
import { checkFinishedParts, checkGrant, checkPartUrls, partBatches, partRange } from "./multipart_plan";
import { withRetry } from "./retry";
import { putToStorage, xhrTransport, type Progress, type StorageTransport } from "./storage_put";

/** A file read by ranges: a File, a Blob with a name, or anything shaped like one. */
export interface UploadSource {
  readonly name?: string;
  readonly type?: string;
  readonly size: number;
  slice(start: number, end: number): Blob;
}

/** How the bytes travel and when a failed PUT is tried again; tests and benchmarks may replace either. */
export interface UploadDeps {
  readonly transport?: StorageTransport;
  readonly clock?: Clock;
}

export const kMissingEtagMessage = "Upload failed (storage gave no ETag)";

const kSealedName = "encrypted";
const kSealedMime = "application/octet-stream";

/** The reason a file cannot be sent at all, or null. */
export function fileSizeProblem(name: string | undefined, size: number): string | null {
  if (size === 0) return name ? `${name} is empty` : "That file is empty";
  if (size > kLimits.fileSizeMax) {
    return `${name || "That file"} is too big (max ${formatSize(kLimits.fileSizeMax)})`;
  }
  return null;
}

/**
 * Encrypts `file` under a fresh file key, sends it to storage and completes
 * it as a clip for `sendTarget`, its metadata sealed under `dataKey`. Gives
 * the completion answer; `onProgress` gets fractions of the encrypted size.
 */
export async function uploadFile(
  client: ServiceClient,
  file: UploadSource,
  sendTarget: SendTarget,
  onProgress: Progress | undefined,
  dataKey: DataKey,
  deps: UploadDeps = {},
): Promise<ClipAnswer> {
  const destination = parseSendTarget(sendTarget);
  const problem = fileSizeProblem(file.name, file.size);
  if (problem) throw new Error(problem);

  const cipher = newFileCipher();
  const size = encryptedFileSize(file.size);
  const encryptedMeta = fileMetaEnvelope(dataKey, cipher, file.name || "file", file.type || kSealedMime, file.size);
  const grant = await client.requestUpload({
    name: kSealedName,
    mime: kSealedMime,
    size,
    ...(destination.teamId !== undefined ? { teamId: destination.teamId } : {}),
  });
  if (!grant) throw new Error("Server gave no upload");

  const road: Road = {
    client,
    file,
    cipher,
    size,
    report: onProgress ?? (() => undefined),
    transport: deps.transport ?? xhrTransport,
    clock: deps.clock ?? systemClock,
  };
  const complete = (extra: { uploadId?: string; parts?: readonly UploadedPart[] }) =>
    completeAs(client, grant.key, destination, encryptedMeta, extra);

  if (isSingleUpload(grant)) {
    const body = await encryptedBlob(file, cipher, 0, size);
    await withRetry(
      () => putToStorage(grant.url, body, grant.headers, (sent) => road.report(sent / size), road.transport),
      kFiles.putAttempts,
      road.clock,
    );
    return complete({});
  }
  checkGrant(grant, size);
  try {
    const parts = await sendParts(road, grant);
    return await complete({ uploadId: grant.uploadId, parts });
  } catch (error) {
    client.abortUpload(grant.key, grant.uploadId).catch(() => undefined);
    throw error;
  }
}

interface Road {
  readonly client: ServiceClient;
  readonly file: UploadSource;
  readonly cipher: FileCipher;
  readonly size: number;
  readonly report: Progress;
  readonly transport: StorageTransport;
  readonly clock: Clock;
}

async function completeAs(
  client: ServiceClient,
  key: string,
  destination: ClipDestination,
  encryptedMeta: string,
  extra: { uploadId?: string; parts?: readonly UploadedPart[] },
): Promise<ClipAnswer> {
  const answer = await client.completeUpload({
    key,
    ...extra,
    name: kSealedName,
    mime: kSealedMime,
    deviceSource: "desktop",
    target: destination.target,
    ...(destination.teamId !== undefined ? { teamId: destination.teamId } : {}),
    encryptedMeta,
  });
  if (!answer) throw new Error("Server gave no clip for the upload");
  return answer;
}

/**
 * The encrypted body's bytes from `start` (a chunk boundary) to `end` as a
 * Blob, sealed one chunk at a time, each read from the file and sealed in a
 * `turn`. Each sealed chunk goes into the Blob as soon as it is made and its
 * buffers are freed at once, so a part waiting on the network or on a retry
 * holds no page memory at all.
 */
async function encryptedBlob(
  file: UploadSource,
  cipher: FileCipher,
  start: number,
  end: number,
  turn: Turns = (job) => job(),
): Promise<Blob> {
  const lastIndex = fileChunkCount(file.size) - 1;
  const pieces: Blob[] = [];
  for (let i = start / SEALED_CHUNK; i * SEALED_CHUNK < end; i++) {
    await turn(async () => {
      const at = i * PLAIN_CHUNK;
      const plain = new Uint8Array(await file.slice(at, Math.min(file.size, at + PLAIN_CHUNK)).arrayBuffer());
      const sealed = await encryptFileChunk(cipher, i, i === lastIndex, plain);
      releaseBytes(plain);
      pieces.push(new Blob([sealed.subarray(0, end - i * SEALED_CHUNK) as Uint8Array<ArrayBuffer>]));
      releaseBytes(sealed);
    });
  }
  return new Blob(pieces, { type: kSealedMime });
}

type Turns = (job: () => Promise<void>) => Promise<void>;

/**
 * Runs the jobs handed to it one at a time, in the order they came. The
 * part workers take turns to read and seal: three chunks sealed side by
 * side held three sets of the engine's buffers at once and sent no faster
 * in the files bench.
 */
function oneAtATime(): Turns {
  let tail = Promise.resolve();
  return (job) => {
    const run = tail.then(job);
    tail = run.catch(() => undefined);
    return run;
  };
}

async function sendParts(road: Road, grant: MultipartUploadGrant): Promise<UploadedPart[]> {
  const sentPerPart = new Map<number, number>();
  let sentTotal = 0;
  const record = (partNumber: number, bytes: number) => {
    sentTotal += bytes - (sentPerPart.get(partNumber) ?? 0);
    sentPerPart.set(partNumber, bytes);
    road.report(sentTotal / road.size);
  };
  const finished: UploadedPart[] = [];
  const sealing = oneAtATime();
  for (const asked of partBatches(grant.partCount)) {
    const answer = await road.client.uploadParts({
      key: grant.key,
      uploadId: grant.uploadId,
      size: road.size,
      partNumbers: asked,
    });
    const work = checkPartUrls(asked, answer?.parts);
    let stopped = false;
    const worker = async () => {
      for (let entry = work.shift(); entry && !stopped; entry = work.shift()) {
        const { partNumber, url } = entry;
        const { start, end } = partRange(partNumber, grant.partSize, road.size);
        try {
          // Made once: a retry sends exactly the bytes the first attempt sent.
          const body = await encryptedBlob(road.file, road.cipher, start, end, sealing);
          const etag = await withRetry(
            () => putToStorage(url, body, {}, (sent) => record(partNumber, sent), road.transport),
            kFiles.putAttempts,
            road.clock,
          );
          if (!etag) throw new Error(kMissingEtagMessage);
          record(partNumber, end - start);
          finished.push({ partNumber, etag });
        } catch (error) {
          stopped = true;
          throw error;
        }
      }
    };
    // The first failure ends the upload; parts still on the wire are not awaited.
    await Promise.all(Array.from({ length: kFiles.partWorkers }, worker));
  }
  checkFinishedParts(finished, grant.partCount);
  return finished;
}
