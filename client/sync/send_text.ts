// One attempt to turn a text into a clip: pick the key of its target, seal
// the text and create the clip. Raises MissingKeyError before any request.
import { encryptClipText, keyForTarget, type KeySet } from "../crypto";
import { classifyText, parseSendTarget, type ClipRecord, type CreateClipBody } from "../service";
import { MissingKeyError } from "./failures";
import type { OutboxItem } from "./outbox";

export function createBody(item: OutboxItem, ring: KeySet): CreateClipBody {
  const { target, teamId } = parseSendTarget(item.target);
  const key = keyForTarget(ring, teamId);
  if (!key) throw new MissingKeyError(teamId !== undefined);
  const sealed = encryptClipText(key, item.content, classifyText(item.content));
  return { ...sealed, deviceSource: "desktop", target, ...(teamId !== undefined ? { teamId } : {}) };
}

/** The created record, from the service's answer. */
export function createdClip(answer: { readonly clip: ClipRecord } | undefined): ClipRecord {
  if (!answer?.clip) throw new Error("The service answered without the clip");
  return answer.clip;
}
