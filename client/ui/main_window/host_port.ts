// The main window's host operations on the real host.
import { getVersion, getWindow, invoke, onFocusChanged, openUrl, showInFolder } from "../../host";
import type { HostPort } from "./ports";

export function mainHostPort(): HostPort {
  const own = getWindow();
  return {
    resizeForMainScreen: () =>
      invoke("resize_window", {
        width: 440,
        height: 600,
        resizable: true,
        minWidth: 360,
        minHeight: 420,
        durationMs: 280,
      }),
    hide: () => own.hide(),
    minimize: () => own.minimize(),
    appVersion: getVersion,
    openUrl,
    showInFolder,
    onFocusChanged,
  };
}
