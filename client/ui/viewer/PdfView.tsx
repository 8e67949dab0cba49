// A PDF drawn page by page onto canvases by pdf.js: the document's own
// scripts, forms and links are never run or followed, only painted.
import type { JSX } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import workerUrl from "pdfjs-dist/build/pdf.worker.min.mjs?url";
import { kViewerTexts } from "./texts";

const kMaxPageWidth = 1_200;

export function PdfView({
  url,
  onError,
}: {
  readonly url: string;
  readonly onError: (message: string) => void;
}): JSX.Element {
  const pages = useRef<HTMLDivElement>(null);
  const [loading, setLoading] = useState(true);

  useEffect(() => {
    let gone = false;
    let destroy: (() => void) | undefined;
    (async () => {
      const pdfjs = await import("pdfjs-dist");
      pdfjs.GlobalWorkerOptions.workerSrc = workerUrl;
      const task = pdfjs.getDocument({ url, enableXfa: false, isOffscreenCanvasSupported: true });
      destroy = () => void task.destroy();
      const doc = await task.promise;
      const host = pages.current;
      if (gone || !host) return;
      setLoading(false);
      const width = Math.min(kMaxPageWidth, Math.max(200, host.clientWidth - 32));
      const ratio = window.devicePixelRatio || 1;
      for (let number = 1; number <= doc.numPages && !gone; number++) {
        const page = await doc.getPage(number);
        const base = page.getViewport({ scale: 1 });
        const viewport = page.getViewport({ scale: (width / base.width) * ratio });
        const canvas = document.createElement("canvas");
        canvas.width = Math.floor(viewport.width);
        canvas.height = Math.floor(viewport.height);
        canvas.style.width = `${Math.floor(viewport.width / ratio)}px`;
        canvas.className = "pdf-page";
        host.appendChild(canvas);
        await page.render({ canvas, viewport }).promise;
      }
    })().catch((error: unknown) => {
      if (!gone) onError(error instanceof Error ? error.message : String(error));
    });
    return () => {
      gone = true;
      destroy?.();
      pages.current?.replaceChildren();
    };
  }, [url]);

  return (
    <div class="pdf-view">
      {loading && <div class="viewer-message">{kViewerTexts.loading}</div>}
      <div ref={pages} class="pdf-pages" />
    </div>
  );
}
