// Steps of the file-road benchmark, run inside the host's web view one at a
// time by the runner, which times memory from outside. Each step answers its
// own figures and asserts nothing.
import {
  dataKeyFromText,
  decodeBase64,
  encryptedFileSize,
  fileChunkCount,
  openFileMeta,
  type FileInfo,
} from "../crypto";
import { ServiceClient } from "../service";
import {
  downloadPlainFile,
  pageSaveHost,
  saveEncryptedFile,
  uploadFile,
  xhrTransport,
  type FileClip,
  type StorageTransport,
  type UploadSource,
} from "../files";
import { pageFetch, rangedReads, sealedChunks } from "../files/bounded_body";
import { BRIDGE_ORIGIN } from "../host/transport";
import { Previews } from "../files/previews";

interface Session {
  readonly apiUrl: string;
  readonly token: string;
  readonly key: string;
}

const now = () => performance.now();
const mbPerS = (bytes: number, ms: number) => bytes / 1_048_576 / (ms / 1000);
const clientOf = (s: Session) => new ServiceClient({ apiUrl: s.apiUrl, token: s.token });

function picked(): File {
  const input = document.getElementById("bench-file") as HTMLInputElement | null;
  const file = input?.files?.[0];
  if (!file) throw new Error("no file picked");
  return file;
}

/** The picked file as the other side's display record, opened with the session's key. */
function displayOf(s: Session, clip: { id: string; content: string }): FileClip {
  const key = dataKeyFromText(s.key);
  const meta = openFileMeta({ account: key, teams: new Map(), byId: new Map([[key.keyId, key]]) }, clip.content);
  const file: FileInfo = { name: meta.name, mime: meta.mime, size: meta.size };
  return { id: clip.id, encrypted: true, file, fileCipher: { key: decodeBase64(meta.key ?? ""), nonce: meta.nonce } };
}

/** A bare XMLHttpRequest PUT of the picked file, unencrypted, to a single-shape grant. */
export async function barePut(s: Session) {
  const file = picked();
  const grant = await clientOf(s).requestUpload({ name: "bare", mime: "application/octet-stream", size: file.size });
  if (!grant || grant.mode !== "single" || !("url" in grant)) throw new Error("expected a single grant");
  const t = now();
  const answer = await xhrTransport(grant.url, file, grant.headers, () => undefined);
  if (answer.status !== 200) throw new Error(`bare PUT answered ${answer.status}`);
  return { mbPerS: mbPerS(file.size, now() - t) };
}

/**
 * Busy time of each stage of a step, summed over every call (calls of the
 * three part workers overlap, so a sum may pass the step's own time).
 */
class Stages {
  readonly ms: Record<string, number> = {};

  async time<T>(name: string, work: () => Promise<T>): Promise<T> {
    const t = now();
    try {
      return await work();
    } finally {
      this.ms[name] = Math.round((this.ms[name] ?? 0) + now() - t);
    }
  }

  /** Times every call of `object[method]` under its name, or the one `name` gives its arguments. */
  wrap<O extends object>(
    object: O,
    method: keyof O & string,
    name: (...args: unknown[]) => string = () => method,
  ): () => void {
    const had = Object.prototype.hasOwnProperty.call(object, method);
    const original = object[method] as unknown as (...args: unknown[]) => Promise<unknown>;
    Object.assign(object, {
      [method]: (...args: unknown[]) => this.time(name(...args), () => original.apply(object, args)),
    });
    return () => {
      if (had) Object.assign(object, { [method]: original });
      else delete (object as Record<string, unknown>)[method];
    };
  }
}

/** The picked file whose range reads are timed. */
function timedReads(file: File, stages: Stages): UploadSource {
  return {
    name: file.name,
    type: file.type,
    size: file.size,
    slice: (start, end) => {
      const blob = file.slice(start, end);
      return Object.assign(blob, {
        arrayBuffer: () => stages.time("read", () => Blob.prototype.arrayBuffer.call(blob)),
      });
    },
  };
}

/**
 * uploadFile of the picked file; keeps the clip for the save steps. Answers
 * the busy time of its stages: reading the file, encrypting, the storage
 * PUTs and the service's calls.
 */
export async function upload(s: Session) {
  const file = picked();
  const client = clientOf(s);
  const stages = new Stages();
  const restore = [
    stages.wrap(crypto.subtle, "encrypt"),
    ...(["requestUpload", "uploadParts", "completeUpload"] as const).map((m) => stages.wrap(client, m)),
  ];
  const transport: StorageTransport = (...args) => stages.time("put", () => xhrTransport(...args));
  const t = now();
  try {
    const { clip } = await uploadFile(client, timedReads(file, stages), "all", undefined, dataKeyFromText(s.key), {
      transport,
    });
    const ms = now() - t;
    (window as unknown as { benchClip: FileClip }).benchClip = displayOf(s, clip);
    return { mbPerS: mbPerS(file.size, ms), ms: Math.round(ms), stages: stages.ms, clipId: clip.id };
  } finally {
    for (const undo of restore) undo();
  }
}

const benchClip = () => (window as unknown as { benchClip: FileClip }).benchClip;

/** saveEncryptedFile of the bench clip, with the busy time of the requests, decrypting and appending. */
export async function save(s: Session) {
  const clip = benchClip();
  const stages = new Stages();
  const restore = [
    // Host calls go through fetch too: kept apart from storage requests (timed to their headers).
    stages.wrap(globalThis, "fetch", (url) =>
      String(url).startsWith(BRIDGE_ORIGIN) ? "host call" : "storage request",
    ),
    stages.wrap(crypto.subtle, "decrypt"),
    stages.wrap(pageSaveHost, "append"),
  ];
  const t = now();
  try {
    const path = await saveEncryptedFile(clientOf(s), clip);
    const ms = now() - t;
    return { mbPerS: mbPerS(clip.file?.size ?? 0, ms), ms: Math.round(ms), stages: stages.ms, path };
  } finally {
    for (const undo of restore) undo();
  }
}

/**
 * The streamed save's network road alone: the same ranged reads of the bench
 * clip cut into its sealed chunks, with nothing decrypted or written.
 */
export async function saveReads(s: Session) {
  const clip = benchClip();
  const link = await clientOf(s).fileUrl(clip.id, "attachment");
  const size = clip.file?.size ?? 0;
  const t = now();
  const reads = await rangedReads(pageFetch, link?.url ?? "", encryptedFileSize(size));
  for await (const chunk of sealedChunks(reads, fileChunkCount(size))) void chunk;
  return { mbPerS: mbPerS(size, now() - t) };
}

/** save_begin, the same bytes as raw save_append calls of 4 MiB (one buffer), save_finish. */
export async function rawAppends(s: Session, size: number) {
  void s;
  const chunk = new Uint8Array(4_194_288).fill(7);
  const t = now();
  const path = await pageSaveHost.begin("raw.bin");
  for (let left = size; left > 0; left -= chunk.length) {
    await pageSaveHost.append(path, left >= chunk.length ? chunk : chunk.subarray(0, left));
  }
  await pageSaveHost.finish(path);
  return { mbPerS: mbPerS(size, now() - t), path };
}

export async function plainDownload(s: Session, clipId: string, size: number) {
  const t = now();
  const path = await downloadPlainFile(clientOf(s), { id: clipId, file: { name: "plain.bin", size } });
  return { mbPerS: mbPerS(size, now() - t), path };
}

/** Opens `count` previews of the bench clip under different ids through one cache with the default budget. */
export async function previews(s: Session, count: number, budget: number) {
  const clip = benchClip();
  const client = clientOf(s);
  const link = await client.fileUrl(clip.id, "attachment");
  const cache = new Previews({
    signedUrl: async () => link?.url ?? "",
    fetchBody: pageFetch,
    createUrl: (blob) => URL.createObjectURL(blob),
    revokeUrl: (url) => URL.revokeObjectURL(url),
    budget,
  });
  const t = now();
  // Typed as a video so that it gets a preview whatever the picked file's type.
  const file = { ...(clip.file as FileInfo), mime: "video/mp4" };
  for (let i = 0; i < count; i++) await cache.url(client, { ...clip, file, id: `${clip.id}#${i}` });
  return { ms: now() - t, keptBytes: cache.cache.bytes };
}
