/*
 * Carries out the main-window rules over a WindowHost. Each function looks up the window labelled
 * "main" and does nothing when there is none. The two toggles read the window's state and then
 * call reveal_main_window or hide_main_window. keep_window_on_close decides whether a close goes
 * ahead.
 */
#include "app/window_rules.h"

namespace vemtra {

void reveal_main_window(platform::WindowHost& host) {
  platform::Window* main = host.find_window(kMainWindowLabel);
  if (main == nullptr) return;
  (void)main->unminimize();
  (void)main->show();
  (void)main->set_focus();
  (void)main->focus_web_view();
}

void hide_main_window(platform::WindowHost& host) {
  if (platform::Window* main = host.find_window(kMainWindowLabel)) (void)main->hide();
}

void toggle_main_window_from_tray(platform::WindowHost& host) {
  platform::Window* main = host.find_window(kMainWindowLabel);
  if (main == nullptr) return;
  // A failed minimised query counts as not minimised, so a visible window whose minimised state is
  // unknown gets hidden.
  const Result<bool> minimized = main->is_minimized();
  const bool is_minimized = minimized.ok() && minimized.value();
  const Result<bool> visible = main->is_visible();
  // A failed visibility query leads to a reveal.
  if (!visible.ok() || !visible.value() || is_minimized) {
    reveal_main_window(host);
  } else {
    hide_main_window(host);
  }
}

void toggle_main_window_from_shortcut(platform::WindowHost& host) {
  platform::Window* main = host.find_window(kMainWindowLabel);
  if (main == nullptr) return;
  const Result<bool> visible = main->is_visible();
  const bool is_visible = visible.ok() && visible.value();
  const Result<bool> focused = main->is_focused();
  // Only a visible window whose focus query succeeded and returned true is hidden; an unknown
  // focus reveals.
  if (focused.ok() && is_visible && focused.value()) {
    hide_main_window(host);
  } else {
    reveal_main_window(host);
  }
}

bool keep_window_on_close(platform::WindowHost& host, platform::Window& window,
                          ViewerKey& viewer_key) {
  // Every window not labelled "main" closes, and the key is cleared whichever kind it is; false
  // lets the close proceed.
  if (window.label() != kMainWindowLabel) {
    viewer_key.set(std::nullopt);
    return false;
  }
  // The main window survives its close button as a hidden window; true cancels the close.
  hide_main_window(host);
  return true;
}

}  // namespace vemtra
