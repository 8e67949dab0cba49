import { writeImage } from "../host";
import { downloadFailed } from "./bounded_body";

export const kDecodeMessage = "couldn't decode image";

/** Puts the picture at `url` (a local preview URL or a signed URL) on the clipboard as RGBA pixels. */
export async function copyImageToClipboard(url: string): Promise<void> {
  const response = await fetch(url);
  if (!response.ok) throw downloadFailed(response.status);
  const picture = await createImageBitmap(await response.blob());
  try {
    const canvas = document.createElement("canvas");
    canvas.width = picture.width;
    canvas.height = picture.height;
    const context = canvas.getContext("2d");
    if (!context) throw new Error(kDecodeMessage);
    context.drawImage(picture, 0, 0);
    const pixels = context.getImageData(0, 0, picture.width, picture.height);
    await writeImage(picture.width, picture.height, new Uint8Array(pixels.data.buffer));
  } finally {
    picture.close();
  }
}
