// The main window's host operations on the real host.
import { getVersion, getWindow, onFocusChanged, openUrl, showInFolder } from "../../host";
import type { HostPort } from "./ports";

export function mainHostPort(): HostPort {
  const own = getWindow();
  return {
    hide: () => own.hide(),
    minimize: () => own.minimize(),
    appVersion: getVersion,
    openUrl,
    showInFolder,
    onFocusChanged,
  };
}
