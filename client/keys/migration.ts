// The one-time encryption of clips the service still stores unencrypted.
import { type DataKey, encryptClipText } from "../crypto";
import { type ClipRecord, classifyText, type MigratedClip } from "../service";
import type { E2eeApi, MigrateFile } from "./types";

const kMaxRounds = 50;

/**
 * Encrypts old clips round after round until a round changes nothing.
 * `keysFor` is read at each clip, so keys that change meanwhile are used.
 * A failure of the service's listing or migration call ends it.
 */
export async function migratePlainClips(
  api: E2eeApi,
  keysFor: (teamId: string | null) => DataKey | null,
  migrateFile: MigrateFile | undefined,
): Promise<void> {
  for (let round = 0; round < kMaxRounds; round++) {
    const clips = (await api.plaintextClips())?.clips ?? [];
    const items = clips.flatMap((clip) => sealText(clip, keysFor(clip.teamId)));
    if (items.length > 0) await api.migrateClips({ items });
    let files = 0;
    if (migrateFile) {
      for (const clip of clips) {
        const key = clip.file ? keysFor(clip.teamId) : null;
        if (key && (await migrateFile(clip, key).catch(() => undefined))) files++;
      }
    }
    if (items.length === 0 && files === 0) return;
  }
}

function sealText(clip: ClipRecord, key: DataKey | null): MigratedClip[] {
  if (clip.file || !key) return [];
  const kind =
    clip.contentType === "link" || clip.contentType === "code" ? clip.contentType : classifyText(clip.content);
  const sealed = encryptClipText(key, clip.content, kind);
  return [{ id: clip.id, content: sealed.content, contentHash: sealed.contentHash }];
}
