// Turning a file clip saved before encryption into an encrypted one.
import type { DataKey } from "../crypto";
import type { ClipAnswer, ClipRecord, SendTarget, ServiceClient } from "../service";
import { pageFetch, rangedReads, type FetchBody } from "./bounded_body";
import { kFiles } from "./limits";
import { signedFileUrl } from "./signed_urls";
import { uploadFile, type UploadDeps } from "./upload_file";

export interface MigrateEnv {
  readonly fetchBody: FetchBody;
  readonly signedUrl: (client: ServiceClient, clipId: string) => Promise<string>;
  readonly deps?: UploadDeps;
}

const pageEnv: MigrateEnv = {
  fetchBody: pageFetch,
  signedUrl: (client, clipId) => signedFileUrl(client, clipId, "attachment"),
};

/**
 * Uploads the file of an unencrypted clip again, encrypted under `dataKey`
 * for the same target or team, keeps its pin and deletes the old clip.
 * Gives the new upload's answer, or undefined for a clip it leaves alone
 * (no file, already encrypted, or above 1 GiB).
 */
export async function migrateFile(
  client: ServiceClient,
  clip: ClipRecord,
  dataKey: DataKey,
  env: MigrateEnv = pageEnv,
): Promise<ClipAnswer | undefined> {
  const file = clip.file;
  if (!file || clip.encrypted || file.size > kFiles.migrateMax) return undefined;

  const url = await env.signedUrl(client, clip.id);
  // Held as a Blob a read at a time, never as one more copy in the page's memory.
  const pieces: Blob[] = [];
  for await (const read of await rangedReads(env.fetchBody, url, file.size)) {
    pieces.push(new Blob([read as Uint8Array<ArrayBuffer>]));
  }
  const body = new Blob(pieces, { type: file.mime });
  const source = {
    name: file.name,
    type: file.mime,
    size: body.size,
    slice: (a: number, b: number) => body.slice(a, b),
  };
  const sendTarget: SendTarget = clip.teamId ? `team:${clip.teamId}` : clip.target;
  const answer = await uploadFile(client, source, sendTarget, undefined, dataKey, env.deps);

  if (clip.isPinned) await client.setPinned(answer.clip.id, true).catch(() => undefined);
  try {
    await client.remove(clip.id);
  } catch (error) {
    // Left in place, the new copy would be joined by another at every start.
    await client.remove(answer.clip.id).catch(() => undefined);
    throw error;
  }
  return answer;
}
