// The Client's entry: one bundle serves both windows, and the window label
// given by the host decides which screen this document becomes.
import "@fontsource-variable/inter/wght.css";
import "@fontsource/jetbrains-mono/400.css";
import "@fontsource/jetbrains-mono/500.css";
// Shared pieces first, so a screen's own rules refine them.
import "./components.css";
import { h, render } from "preact";
import { currentWindowLabel } from "../host";
import { AppRoot, makeAppRootStore } from "./app_root/AppRoot";
import { makeCaptureSettings } from "./app_root/capture_settings";
import { viewerDeps } from "./app_root/viewer_deps";
import { kRestartedNotice, takeRestartMark } from "./restart_notice";
import { toasts } from "./toasts";
import { Viewer } from "./viewer/Viewer";

const root = document.getElementById("app");
if (root) {
  if (currentWindowLabel() === "viewer") {
    render(h(Viewer, { deps: viewerDeps() }), root);
  } else {
    // Told to the host first: its watcher takes nothing until then.
    const capture = makeCaptureSettings();
    capture.start();
    render(h(AppRoot, { root: makeAppRootStore(), capture }), root);
    if (takeRestartMark(location, history)) toasts.show(kRestartedNotice);
  }
}
