// This computer's capture settings for the main window's Client: made once,
// before any screen, because the tray's pause items and the pause kept from
// the last run matter on the welcome screen as much as on the main one.
import { onTrayCaptureItem, setCaptureRules, setTrayTooltip } from "../../host";
import { systemClock } from "../../base";
import { CaptureSettings } from "../../sync";
import { places } from "./places";

export function makeCaptureSettings(): CaptureSettings {
  return new CaptureSettings({
    storage: places.storage,
    host: { setRules: setCaptureRules, setTooltip: setTrayTooltip, onTrayItem: onTrayCaptureItem },
    clock: systemClock,
  });
}
