import type { JSX } from "preact";
import { useLayoutEffect, useRef } from "preact/hooks";
import { canDecodeAtSize, decodeAtBoxSize } from "./box_picture";

export interface BoxPictureProps {
  readonly url: string;
  readonly onError: () => void;
}

/** The picture drawn at the size of the box it sits in, decoded at that size. */
export function BoxPicture({ url, onError }: BoxPictureProps): JSX.Element {
  const canvas = useRef<HTMLCanvasElement>(null);
  useLayoutEffect(() => {
    const element = canvas.current;
    const box = element?.parentElement;
    if (!element || !box) return;
    let gone = false;
    const ratio = window.devicePixelRatio || 1;
    decodeAtBoxSize(url, { width: box.clientWidth * ratio, height: box.clientHeight * ratio }).then(
      ({ bitmap, size }) => {
        if (!gone) {
          element.width = size.width;
          element.height = size.height;
          // A window made narrower later shrinks the picture, keeping its shape.
          element.style.width = `${size.width / ratio}px`;
          element.style.maxWidth = "100%";
          element.style.height = "auto";
          element.getContext("2d")?.drawImage(bitmap, 0, 0, size.width, size.height);
        }
        bitmap.close();
      },
      () => {
        if (!gone) onError();
      },
    );
    return () => {
      gone = true;
    };
  }, [url]);
  if (!canDecodeAtSize()) return <img src={url} alt="" decoding="async" draggable={false} onError={onError} />;
  return <canvas ref={canvas} width={0} height={0} />;
}
