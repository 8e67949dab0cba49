// The capture path: copied text reported by the host becomes a clip, except
// the Client's own clipboard writes and text that already is the newest clip.
import { listen, onClipboardOwner, writeText } from "../host";
import type { ClipStore } from "./clip_store";

let lastWrittenText: string | undefined;

/**
 * Writes text to the system clipboard and remembers it first, so that the
 * host's report of this very change is not captured as a new clip.
 */
export async function copyText(text: string, write: (text: string) => Promise<void> = writeText): Promise<void> {
  lastWrittenText = text;
  await write(text);
}

/** Whether a copied text should become a clip. */
export function shouldCapture(
  text: string,
  lastWritten: string | undefined,
  latestContent: string | undefined,
): boolean {
  return text !== lastWritten && text !== latestContent;
}

export type Toast = (text: string) => void;
/** Told of each text that is captured and the program it was copied in (null: unknown). */
export type Captured = (text: string, program: string | null) => void;

/**
 * Captures one reported text; a failure that cannot wait is shown as a
 * toast. Answers whether the text was taken.
 */
export function captureText(store: ClipStore, text: string, toast: Toast): boolean {
  if (!shouldCapture(text, lastWrittenText, store.getSnapshot().latest?.content)) return false;
  store.push(text, "all").catch((error: unknown) => {
    toast(`sync failed: ${error instanceof Error ? error.message : String(error)}`);
  });
  return true;
}

/**
 * Listens for the host's `clipboard-text` and the `clipboard-owner` that
 * comes just before each; answers the function that stops it.
 */
export function startCapture(store: ClipStore, toast: Toast, captured?: Captured): () => void {
  let owner: string | null = null;
  const stopOwner = onClipboardOwner((program) => (owner = program));
  const stopText = listen<unknown>("clipboard-text", (payload) => {
    const program = owner;
    owner = null;
    if (typeof payload === "string" && captureText(store, payload, toast)) captured?.(payload, program);
  });
  return () => {
    stopOwner();
    stopText();
  };
}
