// What the main window does with a clip: copy, save, open, pin, delete and
// send. Each runs on its own and reports its own outcome as a toast.
import type { SendTarget } from "../../service";
import type { MainWindowDeps, SendResult } from "./ports";
import { kTexts } from "./texts";
import type { Clip } from "../shared/clip";
import { errorText } from "../shared/error_text";

/** Encrypted files above this are only saved, never decrypted in memory. */
export const kMaxPreviewBytes = 524_288_000;

export interface ActionHooks {
  readonly deps: MainWindowDeps;
  /** The KeyEngine's phase now, not when the actions were made. */
  phase(): "loading" | "locked" | "ready";
  markCopied(clipId: string): void;
  markSaved(clipId: string, name: string, path: string): void;
  openUnlock(): void;
}

export interface ClipActions {
  copy(clip: Clip): Promise<void>;
  save(clip: Clip): Promise<void>;
  open(clip: Clip): Promise<void>;
  togglePin(clip: Clip): Promise<void>;
  remove(clip: Clip): Promise<void>;
  send(text: string, target: SendTarget): Promise<SendResult>;
}

/** The last component of a saved path, or the file's name when it has none. */
export function savedName(path: string, fallback: string): string {
  const last = path.split(/[/\\]/).pop() ?? "";
  return last !== "" ? last : fallback;
}

export function makeClipActions(hooks: ActionHooks): ClipActions {
  const { deps } = hooks;
  const toast = (text: string, action?: { label: string; run: () => void }) => deps.toasts.show(text, action);

  const lockedMessage = () => {
    if (hooks.phase() === "ready") toast(kTexts.lockedReady);
    else toast(kTexts.lockedNotReady, { label: kTexts.options, run: hooks.openUnlock });
  };

  const save = async (clip: Clip): Promise<void> => {
    const file = clip.file;
    if (!file) return;
    if (clip.locked) return lockedMessage();
    try {
      const path = clip.encrypted ? await deps.files.saveEncryptedFile(clip) : await deps.files.downloadPlainFile(clip);
      hooks.markSaved(clip.id, savedName(path, file.name), path);
    } catch (error) {
      toast(kTexts.saveFailed(errorText(error)));
    }
  };

  const copy = async (clip: Clip): Promise<void> => {
    if (clip.locked) return lockedMessage();
    if (clip.file && clip.contentType !== "image") return save(clip);
    try {
      if (clip.file) await deps.files.copyImageToClipboard(await deps.files.getFileUrl(clip));
      else await deps.copyText(clip.content);
      hooks.markCopied(clip.id);
    } catch (error) {
      toast(kTexts.copyFailed(errorText(error)));
    }
  };

  const open = async (clip: Clip): Promise<void> => {
    const file = clip.file;
    if (!file) return;
    if (clip.locked) return lockedMessage();
    if (clip.encrypted && file.size > kMaxPreviewBytes) {
      toast(kTexts.tooBig, { label: kTexts.save, run: () => void save(clip) });
      return;
    }
    try {
      await deps.openViewer({ id: clip.id, file, encrypted: clip.encrypted, fileCipher: clip.fileCipher });
    } catch (error) {
      toast(kTexts.openFailed(errorText(error)));
    }
  };

  const togglePin = async (clip: Clip): Promise<void> => {
    try {
      await deps.clips.setPinned(clip, !clip.isPinned);
      deps.refreshAccount();
    } catch (error) {
      toast(kTexts.pinFailed(errorText(error)));
    }
  };

  const remove = async (clip: Clip): Promise<void> => {
    try {
      await deps.clips.remove(clip);
    } catch (error) {
      toast(kTexts.deleteFailed(errorText(error)));
    }
  };

  const send = async (text: string, target: SendTarget): Promise<SendResult> => {
    try {
      return await deps.clips.push(text, target);
    } catch (error) {
      toast(kTexts.sendFailed(errorText(error)));
      throw error;
    }
  };

  return { copy, save, open, togglePin, remove, send };
}
