// The one-time encryption of clips the service still stores unencrypted.
import { type DataKey, encodeHex, encryptClipText, secureRandom } from "../crypto";
import { type ClipRecord, classifyText, type MigratedClip } from "../service";
import type { E2eeApi, MigrateFile } from "./types";

const kMaxRounds = 50;
/** The service takes at most this many items in one `migrateClips` call. */
export const kItemsPerCall = 100;
/** Clips encrypted in one run at most; a real account's old clips fit many times over. */
export const kMaxMigrated = 2_000;

/**
 * Encrypts old clips round after round until a round changes nothing or
 * `limit` clips were encrypted. `keysFor` is read at each clip, so keys
 * that change meanwhile are used. A failure of the service's listing or
 * migration call ends it.
 */
export async function migratePlainClips(
  api: E2eeApi,
  keysFor: (teamId: string | null) => DataKey | null,
  migrateFile: MigrateFile | undefined,
  limit = kMaxMigrated,
): Promise<void> {
  let left = limit;
  for (let round = 0; round < kMaxRounds && left > 0; round++) {
    const clips = (await api.plaintextClips())?.clips ?? [];
    const items = clips.flatMap((clip) => sealText(clip, keysFor(clip.teamId))).slice(0, left);
    left -= items.length;
    for (let start = 0; start < items.length; start += kItemsPerCall) {
      await api.migrateClips({ items: items.slice(start, start + kItemsPerCall) });
    }
    let files = 0;
    if (migrateFile) {
      for (const clip of clips) {
        const key = clip.file && left > 0 ? keysFor(clip.teamId) : null;
        if (key && (await migrateFile(clip, key).catch(() => undefined))) {
          files++;
          left--;
        }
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
  return [{ id: clip.id, content: sealed.content, contentHash: unlinkedHash() }];
}

/**
 * The hash a migrated clip carries: random, not the keyed hash of its text.
 * The texts offered for migration are the service's to choose; answering
 * their keyed hashes would let it test guesses against the hashes of real
 * clips. The price: a migrated clip is not merged with a later copy of the
 * same text.
 */
function unlinkedHash(): string {
  return `h1:${encodeHex(secureRandom(32))}`;
}
