import type { JSX } from "preact";
import { useEffect, useState } from "preact/hooks";
import { formatSize } from "../../service";
import { BoxPicture } from "./BoxPicture";
import { previewQueue } from "./preview_queue";
import { shownName } from "../shared/shown_text";
import { kRowTexts } from "./texts";
import type { Clip } from "../shared/clip";

type Preview =
  { readonly state: "loading" } | { readonly state: "shown"; readonly url: string } | { readonly state: "failed" };

export interface PicturePreviewProps {
  readonly clip: Clip;
  readonly getFileUrl: (clip: Clip) => Promise<string>;
  /** Keeps the clip's picture in the preview cache until the answer is called. */
  readonly holdPreview: (clipId: string) => () => void;
  readonly onOpen: (() => void) | undefined;
}

/**
 * A picture clip's box: asks for its URL once per clip id while it exists,
 * and holds the picture in the preview cache for as long, so that other
 * previews never revoke a URL this box shows.
 */
export function PicturePreview({ clip, getFileUrl, holdPreview, onOpen }: PicturePreviewProps): JSX.Element {
  const [preview, setPreview] = useState<Preview>({ state: "loading" });
  useEffect(() => {
    let gone = false;
    // Held from the start: a picture still loading must not be released the moment it lands.
    const release = holdPreview(clip.id);
    setPreview({ state: "loading" });
    previewQueue
      .run(
        () => getFileUrl(clip),
        () => gone,
      )
      .then(
        (url) => {
          if (!gone && url !== undefined) setPreview({ state: "shown", url });
        },
        () => {
          if (!gone) setPreview({ state: "failed" });
        },
      );
    return () => {
      gone = true;
      release();
    };
    // Once per clip id: a new revision of the same clip keeps its picture.
  }, [clip.id]);

  const click = onOpen
    ? (event: MouseEvent) => {
        event.stopPropagation();
        onOpen();
      }
    : undefined;
  return (
    <div class="picture">
      <div class={onOpen ? "picture-box clickable" : "picture-box"} title={kRowTexts.clickToOpen} onClick={click}>
        {preview.state === "shown" ? (
          <BoxPicture url={preview.url} onError={() => setPreview({ state: "failed" })} />
        ) : (
          <span class="picture-note">
            {preview.state === "failed" ? kRowTexts.previewUnavailable : kRowTexts.loading}
          </span>
        )}
      </div>
      <div class="picture-caption">
        <bdi class="ellipsis">{shownName(clip.file?.name ?? "")}</bdi>
        <span>{formatSize(clip.file?.size ?? 0)}</span>
      </div>
    </div>
  );
}
