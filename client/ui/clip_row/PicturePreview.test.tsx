// @vitest-environment happy-dom
import { act, cleanup, render } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PreviewCache } from "../../files/preview_cache";
import { fakeClip } from "../../test/fakes/main_window";
import { PicturePreview } from "./PicturePreview";
import type { Clip } from "../shared/clip";

// Pictures drawn as plain images, whose URL the DOM shows: the hold is the
// matter here, not decoding at box size.
beforeEach(() => vi.stubGlobal("createImageBitmap", undefined));
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

async function settle(): Promise<void> {
  await act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });
}

const picture = (id: string): Clip =>
  fakeClip(id, { contentType: "image", file: { name: `${id}.png`, mime: "image/png", size: 60 } });

/** Picture rows over a real preview cache with room for one 60-byte picture. */
function rows() {
  const revoked: string[] = [];
  const cache = new PreviewCache(100, (url) => void revoked.push(url));
  const getFileUrl = async (clip: Clip) => {
    const url = `blob:${clip.id}`;
    cache.put(clip.id, url, 60);
    return url;
  };
  const List = ({ clips }: { clips: readonly Clip[] }) => (
    <div>
      {clips.map((clip) => (
        <PicturePreview
          key={clip.id}
          clip={clip}
          getFileUrl={getFileUrl}
          holdPreview={(id) => cache.hold(id)}
          onOpen={undefined}
        />
      ))}
    </div>
  );
  return { cache, revoked, List };
}

const shown = () => Array.from(document.querySelectorAll("img")).map((img) => img.getAttribute("src"));

describe("a picture row holds its preview while it is shown", () => {
  it("a later preview over the budget does not revoke a picture on screen; once the row is gone it may", async () => {
    const { cache, revoked, List } = rows();
    const view = render(<List clips={[picture("a")]} />);
    await settle();
    expect(shown()).toEqual(["blob:a"]);

    // A second picture lands: both stay, over the budget, since both are shown.
    view.rerender(<List clips={[picture("a"), picture("b")]} />);
    await settle();
    expect(shown()).toEqual(["blob:a", "blob:b"]);
    expect(revoked).toEqual([]);

    // Row a scrolls out; the next preview releases it, and only it.
    view.rerender(<List clips={[picture("b")]} />);
    await settle();
    cache.put("c", "blob:c", 60);
    expect(revoked).toEqual(["blob:a"]);
    expect(shown()).toEqual(["blob:b"]);
  });

  it("holds a picture still loading, and lets go of it when the row leaves before it lands", async () => {
    const { cache, revoked } = rows();
    let land: (url: string) => void = () => undefined;
    const view = render(
      <PicturePreview
        clip={picture("slow")}
        getFileUrl={() => new Promise((resolve) => (land = resolve))}
        holdPreview={(id) => cache.hold(id)}
        onOpen={undefined}
      />,
    );
    await settle();
    cache.put("slow", "blob:slow", 60);
    cache.put("other", "blob:other", 60);
    expect(revoked).toEqual([]);
    view.unmount();
    land("blob:slow");
    cache.put("third", "blob:third", 60);
    expect(revoked).toContain("blob:slow");
  });
});
