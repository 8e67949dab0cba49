import { keyForTarget, type KeySet } from "../crypto";
import { MissingKeyError } from "../sync";
import { parseSendTarget, type ClipAnswer, type ClipRecord, type SendTarget, type ServiceClient } from "../service";
import type { Progress } from "./storage_put";
import { uploadFile, type UploadDeps, type UploadSource } from "./upload_file";

/** Where a new file clip goes once the service has made it. */
export interface ClipSink {
  upsert(record: ClipRecord): void;
}

/** What `sendFile` needs from the signed-in session. */
export interface SendContext {
  readonly client: ServiceClient;
  /** The current KeySet, read when the send starts. */
  readonly keys: () => KeySet;
  readonly store: ClipSink;
  readonly deps?: UploadDeps;
}

/** Uploads `file` for `sendTarget` with that target's key and adds the new clip to the store. */
export async function sendFile(
  file: UploadSource,
  sendTarget: SendTarget,
  onProgress: Progress | undefined,
  context: SendContext,
): Promise<ClipAnswer> {
  const { teamId } = parseSendTarget(sendTarget);
  const dataKey = keyForTarget(context.keys(), teamId);
  if (!dataKey) throw new MissingKeyError(teamId !== undefined);
  const answer = await uploadFile(context.client, file, sendTarget, onProgress, dataKey, context.deps);
  context.store.upsert(answer.clip);
  return answer;
}
