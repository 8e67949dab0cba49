// What the tray, the shortcut, the handover and the close button do to the
// main window. UI thread only.
#pragma once

#include "commands/viewer_key.h"
#include "platform/window.h"

namespace vemtra {

inline constexpr const char* kMainWindowLabel = "main";

// Unminimises, shows and focuses the main window, then focuses its web view;
// a failing step is ignored and the next one still runs. No main window: no
// effect.
void reveal_main_window(platform::WindowHost& host);

// Hides the main window; a failure is ignored.
void hide_main_window(platform::WindowHost& host);

// A tray left click: hides a main window that is visible and not minimised,
// otherwise reveals it.
void toggle_main_window_from_tray(platform::WindowHost& host);

// The global shortcut: hides a main window that is visible and focused,
// otherwise reveals it, so a window behind others comes to the front.
void toggle_main_window_from_shortcut(platform::WindowHost& host);

// The close rule: the main window is only hidden; any other window closes,
// and a closing viewer takes the file key it was shown with along.
// Returns true when the close was cancelled.
bool keep_window_on_close(platform::WindowHost& host, platform::Window& window,
                          ViewerKey& viewer_key);

}  // namespace vemtra
