// The scenes as pages of their own (#name) for headless Chromium, with the
// fonts and style sheets the app's document carries.
import "@fontsource-variable/inter";
import "@fontsource/jetbrains-mono/400.css";
import "@fontsource/jetbrains-mono/500.css";
import "../../assets/style.css";
import { showScene } from "./scenes";

const root = document.getElementById("app") as HTMLElement;
void showScene(location.hash.slice(1), root).then(() => {
  document.body.dataset.ready = "true";
});
