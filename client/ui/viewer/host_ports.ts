// The viewer's ports on the real host: the viewer key, the window and the
// storage notifications from the main window.
import { createViewerWindow, getWindow, invoke, showInFolder, windowLabels } from "../../host";
import type { ViewerHost } from "./handover";
import type { ViewerWindowOps } from "./ports";

export const hostViewerBridge: ViewerHost = {
  viewerKeySet: (value) => invoke("viewer_key_set", { value }),
  viewerKeyGet: () => invoke("viewer_key_get", {}),
  windowLabels,
  unminimizeAndFocus: async (label) => {
    const viewer = getWindow(label);
    await viewer.unminimize();
    await viewer.setFocus();
  },
  createViewerWindow,
};

export function viewerWindowOps(): ViewerWindowOps {
  const own = getWindow();
  return {
    setTitle: (title) => own.setTitle(title),
    minimize: () => own.minimize(),
    toggleMaximize: () => own.toggleMaximize(),
    close: () => own.close(),
    startDragging: () => own.startDragging(),
    showInFolder,
  };
}

/** Calls `run` when another window changes `key` in local storage. */
export function onStorageChange(key: string, run: () => void): () => void {
  const listener = (event: StorageEvent) => {
    if (event.key === key) run();
  };
  window.addEventListener("storage", listener);
  return () => window.removeEventListener("storage", listener);
}
