// The main window's host operations on the real host.
import { desktopStore, getVersion, getWindow, onFocusChanged, openUrl, quitApp, showInFolder } from "../../host";
import type { HostPort } from "./ports";

/**
 * The web view's page turns hidden when the host hides the window (the
 * shortcut, the tray, "Close to tray", Escape) and visible when any of
 * them, or a second start, shows it again.
 */
function onShown(handler: () => void): () => void {
  const changed = () => {
    if (document.visibilityState === "visible") handler();
  };
  document.addEventListener("visibilitychange", changed);
  return () => document.removeEventListener("visibilitychange", changed);
}

export function mainHostPort(): HostPort {
  const own = getWindow();
  return {
    hide: () => own.hide(),
    quit: quitApp,
    desktop: desktopStore(),
    minimize: () => own.minimize(),
    startDragging: () => own.startDragging(),
    appVersion: getVersion,
    openUrl,
    showInFolder,
    onFocusChanged,
    onShown,
    hidden: () => document.visibilityState === "hidden",
  };
}
