import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import type { HostCallName, RawCallName } from "./calls";

// Written out once more on purpose: the type checker holds this list to the
// typed map (a missing or extra name, or a wrong body kind, fails to
// compile), and the test holds it to the host's command table, so the two
// sides cannot drift apart.
const kind: { [K in HostCallName]: K extends RawCallName ? "raw" : "json" } = {
  download_file: "json",
  resize_window: "json",
  save_begin: "json",
  save_append: "raw",
  save_finish: "json",
  save_abort: "json",
  secret_get: "json",
  secret_set: "json",
  secret_delete: "json",
  viewer_key_get: "json",
  viewer_key_set: "json",
  clipboard_picture: "json",
  "app.name": "json",
  "app.version": "json",
  "app.identifier": "json",
  "app.engine_version": "json",
  "app.desktop": "json",
  "app.quit": "json",
  "window.labels": "json",
  "window.is_visible": "json",
  "window.is_minimized": "json",
  "window.is_maximized": "json",
  "window.is_focused": "json",
  "window.is_resizable": "json",
  "window.scale_factor": "json",
  "window.title": "json",
  "window.inner_size": "json",
  "window.outer_size": "json",
  "window.outer_position": "json",
  "window.work_area": "json",
  "window.close": "json",
  "window.hide": "json",
  "window.minimize": "json",
  "window.unminimize": "json",
  "window.set_focus": "json",
  "window.start_dragging": "json",
  "window.toggle_maximize": "json",
  "window.set_title": "json",
  "window.create_viewer": "json",
  "clipboard.write_text": "json",
  "clipboard.write_image": "raw",
  "clipboard.capture": "json",
  "tray.set_tooltip": "json",
  "opener.open_url": "json",
  "opener.show_in_folder": "json",
};

describe("the typed map of host calls", () => {
  it("names exactly the commands of the host's table", () => {
    const table = readFileSync(new URL("../../host/src/commands/command_table.cc", import.meta.url), "utf8");
    const hostNames = [...table.matchAll(/^\s*\{"([a-z_.]+)", /gm)].map((m) => m[1]);
    expect(hostNames.length).toBeGreaterThan(0);
    expect([...hostNames].sort()).toEqual(Object.keys(kind).sort());
  });
});
