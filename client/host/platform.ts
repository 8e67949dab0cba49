// Clipboard writes, the opener and the application's facts. The clipboard
// cannot be read from here: copied text arrives as the clipboard-text event,
// and a copied picture only as far as the clipboard-picture event names it.
import { call, callRaw } from "./calls";

/**
 * The PNG of the copied picture that the clipboard-picture event named by
 * `id`. The host hands each picture over once, and only while no newer one
 * replaced it; otherwise this rejects with the host's error text.
 */
export function copiedPicture(id: number): Promise<Blob> {
  return call("clipboard_picture", { id });
}

export function writeText(text: string): Promise<void> {
  return call("clipboard.write_text", { text }).then(() => undefined);
}

/** Puts a picture on the clipboard: 8-bit RGBA rows, top down, no padding. */
export function writeImage(width: number, height: number, rgba: Uint8Array): Promise<void> {
  return callRaw("clipboard.write_image", rgba, {
    "x-width": String(width),
    "x-height": String(height),
  }).then(() => undefined);
}

/** Opens a mailto:, tel:, http:// or https:// URL with the desktop's handler. */
export function openUrl(url: string): Promise<void> {
  return call("opener.open_url", { url }).then(() => undefined);
}

/** Shows the file at `path` selected in its folder. */
export function showInFolder(path: string): Promise<void> {
  return call("opener.show_in_folder", { path }).then(() => undefined);
}

export const getName = (): Promise<string> => call("app.name", {});
export const getVersion = (): Promise<string> => call("app.version", {});
export const getIdentifier = (): Promise<string> => call("app.identifier", {});
/** The web engine's version text. */
export const getEngineVersion = (): Promise<string> => call("app.engine_version", {});
