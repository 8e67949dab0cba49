// The Client's entry: one bundle serves both windows, and the window label
// given by the host decides which screen this document becomes.
import { currentWindowLabel } from "../host";

function showMainScreen(root: HTMLElement): void {
  root.textContent = "vemtra";
}

function showViewerScreen(root: HTMLElement): void {
  root.textContent = "viewer";
}

const root = document.getElementById("app");
if (root) {
  if (currentWindowLabel() === "viewer") {
    showViewerScreen(root);
  } else {
    showMainScreen(root);
  }
}
