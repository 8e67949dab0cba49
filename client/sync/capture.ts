// The capture path: copied text reported by the host becomes a clip, except
// the Client's own clipboard writes and text that already is the newest clip;
// a copied picture becomes a file clip. The host leaves out the pictures the
// Client itself put on the clipboard and a picture copied again in a row.
import { listen, onClipboardOwner, writeText } from "../host";
import { formatSize } from "../service";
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
    toast(`sync failed: ${messageOf(error)}`);
  });
  return true;
}

/** The host's `clipboard-picture` event: a picture to fetch, or one it did not read. */
export type PictureEvent =
  | { readonly kind: "copied"; readonly id: number; readonly size: number }
  | { readonly kind: "tooLarge"; readonly size: number; readonly limit: number };

export const kPictureType = "image/png";

const isCount = (value: unknown): value is number =>
  typeof value === "number" && Number.isSafeInteger(value) && value >= 0;

/** The event's payload as a PictureEvent; null for anything else. */
export function pictureEvent(payload: unknown): PictureEvent | null {
  if (typeof payload !== "object" || payload === null) return null;
  const { id, size, tooLarge, limit } = payload as Record<string, unknown>;
  if (!isCount(size)) return null;
  if (tooLarge === true) return isCount(limit) ? { kind: "tooLarge", size, limit } : null;
  return isCount(id) ? { kind: "copied", id, size } : null;
}

const twoDigits = (n: number) => String(n).padStart(2, "0");

/** "picture 2026-12-14 14.03.png": the moment of the copy in local time. */
export function pictureName(at: Date): string {
  const day = `${at.getFullYear()}-${twoDigits(at.getMonth() + 1)}-${twoDigits(at.getDate())}`;
  return `picture ${day} ${twoDigits(at.getHours())}.${twoDigits(at.getMinutes())}.png`;
}

export const pictureTexts = {
  tooLarge: (size: number, limit: number) =>
    `couldn't send picture: ${formatSize(size)} is over the ${formatSize(limit)} limit for copied pictures`,
  fetchFailed: (name: string, message: string) => `couldn't send ${name}: ${message}`,
};

/** What a picture capture needs: the host's bytes, the upload road and the toast line. */
export interface PictureCapture {
  /** The copied picture's PNG from the host (`copiedPicture`). */
  readonly fetch: (id: number) => Promise<Blob>;
  /** Hands the picture to the upload queue with the target of every capture, `all`. */
  readonly send: (file: File) => void;
  readonly toast: Toast;
  readonly now: () => Date;
}

/** Turns one reported picture into a file on the upload road, or says why it cannot. */
export async function capturePicture(event: PictureEvent, deps: PictureCapture): Promise<void> {
  if (event.kind === "tooLarge") {
    deps.toast(pictureTexts.tooLarge(event.size, event.limit));
    return;
  }
  const name = pictureName(deps.now());
  let png: Blob;
  try {
    png = await deps.fetch(event.id);
  } catch (error) {
    deps.toast(pictureTexts.fetchFailed(name, messageOf(error)));
    return;
  }
  deps.send(new File([png], name, { type: kPictureType }));
}

/**
 * Listens for the host's `clipboard-text`, the `clipboard-owner` that comes
 * just before each report and, given `pictures`, its `clipboard-picture`;
 * answers the function that stops them.
 */
export function startCapture(
  store: ClipStore,
  toast: Toast,
  pictures?: PictureCapture,
  captured?: Captured,
): () => void {
  let owner: string | null = null;
  const stops = [
    onClipboardOwner((program) => (owner = program)),
    listen<unknown>("clipboard-text", (payload) => {
      const program = owner;
      owner = null;
      if (typeof payload === "string" && captureText(store, payload, toast)) captured?.(payload, program);
    }),
  ];
  if (pictures) {
    stops.push(
      listen<unknown>("clipboard-picture", (payload) => {
        owner = null;
        const event = pictureEvent(payload);
        if (event) void capturePicture(event, pictures);
      }),
    );
  }
  return () => {
    for (const stop of stops) stop();
  };
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
