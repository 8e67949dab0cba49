// A row's picture decoded at the size it is shown: a photo of many
// megapixels drawn into a 144 px box would otherwise keep its full decoded
// frame in memory for every row that shows it.

export interface Size {
  readonly width: number;
  readonly height: number;
}

/** The picture scaled down, never up, to fit inside the box, in whole pixels. */
export function fitInside(picture: Size, box: Size): Size {
  if (picture.width <= 0 || picture.height <= 0 || box.width <= 0 || box.height <= 0) return { width: 0, height: 0 };
  const scale = Math.min(1, box.width / picture.width, box.height / picture.height);
  return {
    width: Math.max(1, Math.round(picture.width * scale)),
    height: Math.max(1, Math.round(picture.height * scale)),
  };
}

/** Whether this engine can decode a picture at a chosen size. */
export function canDecodeAtSize(): boolean {
  return typeof createImageBitmap === "function";
}

/**
 * Loads the picture at `url` (its header gives its size), then decodes it
 * at `box` device pixels at most; `size` is what to draw it at, should the
 * engine have decoded it larger. Rejects when it cannot be read.
 */
export async function decodeAtBoxSize(url: string, box: Size): Promise<{ bitmap: ImageBitmap; size: Size }> {
  const image = new Image();
  image.decoding = "async";
  image.src = url;
  await new Promise<void>((resolve, reject) => {
    image.onload = () => resolve();
    image.onerror = () => reject(new Error("the picture could not be read"));
  });
  const size = fitInside({ width: image.naturalWidth, height: image.naturalHeight }, box);
  if (size.width === 0) throw new Error("the picture has no size");
  const bitmap = await createImageBitmap(image, {
    resizeWidth: size.width,
    resizeHeight: size.height,
    resizeQuality: "high",
  });
  return { bitmap, size };
}
