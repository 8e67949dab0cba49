// The main window's host operations on the real host.
import { desktopStore, getVersion, getWindow, onFocusChanged, openUrl, quitApp, showInFolder } from "../../host";
import type { HostPort } from "./ports";

export function mainHostPort(): HostPort {
  const own = getWindow();
  return {
    hide: () => own.hide(),
    quit: quitApp,
    desktop: desktopStore(),
    minimize: () => own.minimize(),
    appVersion: getVersion,
    openUrl,
    showInFolder,
    onFocusChanged,
  };
}
