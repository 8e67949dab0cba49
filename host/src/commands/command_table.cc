/*
 * Holds every bridge command as a name, the place it runs and its handler, and looks names up by
 * exact comparison. The rows live in a function-local static vector built on first use and never
 * changed, so command_table's span and find_command's pointers into it stay valid for the
 * program's life. The window.* rows get their handlers from Window member pointers through
 * window_method and window_size rather than a handler function each. dispatch reads runs_on to
 * choose between the main loop, a worker and the save queue.
 */
#include "commands/command_table.h"

#include <algorithm>
#include <vector>

#include "commands/capture_commands.h"
#include "commands/clipboard_picture.h"
#include "commands/desktop_commands.h"
#include "commands/resize_window.h"
#include "commands/save_commands.h"
#include "commands/secret_commands.h"
#include "commands/window_commands.h"

namespace vemtra {
namespace {

using platform::Window;
// Alias that keeps each main-loop row short.
constexpr RunsOn kMain = RunsOn::kMainLoop;

// Built once on the first call; C++ makes that first initialisation run only once even when
// threads race to it.
const std::vector<Command>& table() {
  // Row order does not matter for lookup because each name appears once; 45 rows in all, as the
  // table test counts.
  static const std::vector<Command> commands = {
      // Disk and network work never blocks the main loop; saves keep their order.
      {"download_file", RunsOn::kWorker, handle_download_file},
      {"resize_window", RunsOn::kWorker, handle_resize_window},
      {"save_begin", RunsOn::kSaveQueue, handle_save_begin},
      {"save_append", RunsOn::kSaveQueue, handle_save_append},
      {"save_finish", RunsOn::kSaveQueue, handle_save_finish},
      {"save_abort", RunsOn::kSaveQueue, handle_save_abort},

      {"secret_get", kMain, handle_secret_get},
      {"secret_set", kMain, handle_secret_set},
      {"secret_delete", kMain, handle_secret_delete},
      {"viewer_key_get", kMain, handle_viewer_key_get},
      {"viewer_key_set", kMain, handle_viewer_key_set},
      {"clipboard_picture", kMain, handle_clipboard_picture},

      {"app.name", kMain, handle_app_name},
      {"app.version", kMain, handle_app_version},
      {"app.identifier", kMain, handle_app_identifier},
      {"app.engine_version", kMain, handle_app_engine_version},
      {"app.desktop", kMain, handle_app_desktop},
      {"app.quit", kMain, handle_app_quit},

      {"window.labels", kMain, handle_window_labels},
      {"window.is_visible", kMain, window_method(&Window::is_visible)},
      {"window.is_minimized", kMain, window_method(&Window::is_minimized)},
      {"window.is_maximized", kMain, window_method(&Window::is_maximized)},
      {"window.is_focused", kMain, window_method(&Window::is_focused)},
      {"window.is_resizable", kMain, window_method(&Window::is_resizable)},
      {"window.scale_factor", kMain, window_method(&Window::scale_factor)},
      {"window.title", kMain, window_method(&Window::title)},
      {"window.inner_size", kMain, window_size(&Window::inner_rect)},
      {"window.outer_size", kMain, window_size(&Window::outer_rect)},
      {"window.outer_position", kMain, handle_window_outer_position},
      {"window.work_area", kMain, handle_window_work_area},
      {"window.close", kMain, window_method(&Window::request_close)},
      {"window.hide", kMain, window_method(&Window::hide)},
      {"window.minimize", kMain, window_method(&Window::minimize)},
      {"window.unminimize", kMain, window_method(&Window::unminimize)},
      {"window.set_focus", kMain, window_method(&Window::set_focus)},
      {"window.start_dragging", kMain, window_method(&Window::start_dragging)},
      {"window.toggle_maximize", kMain, window_method(&Window::toggle_maximize)},
      {"window.set_title", kMain, handle_window_set_title},
      {"window.create_viewer", kMain, handle_window_create_viewer},

      {"clipboard.write_text", kMain, handle_clipboard_write_text},
      {"clipboard.write_image", kMain, handle_clipboard_write_image},
      {"clipboard.capture", kMain, handle_clipboard_capture},
      {"tray.set_tooltip", kMain, handle_tray_set_tooltip},
      {"opener.open_url", kMain, handle_opener_open_url},
      {"opener.show_in_folder", kMain, handle_opener_show_in_folder},
  };
  return commands;
}

}  // namespace

// The vector converts to a read-only span over its storage; callers may walk the rows but not
// change them.
std::span<const Command> command_table() { return table(); }

// Linear scan over the rows comparing bytes, so "Save_Begin", "save_begin " with a trailing space
// and the empty name all find nothing.
const Command* find_command(std::string_view name) {
  const std::vector<Command>& commands = table();
  auto it = std::find_if(commands.begin(), commands.end(),
                         [name](const Command& c) { return c.name == name; });
  // Null is how dispatch learns a name is unknown; otherwise the row's address inside the static
  // vector.
  return it == commands.end() ? nullptr : &*it;
}

}  // namespace vemtra
