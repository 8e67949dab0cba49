// resize_window: the animated move to a new client-area size.
#pragma once

#include <cstdint>
#include <optional>

#include "commands/command.h"
#include "common/status.h"
#include "platform/window.h"

namespace vemtra {

struct ResizeWindowArgs {
  double width = 0;  // logical pixels of the client area
  double height = 0;
  bool resizable = false;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<std::uint64_t> duration_ms;
};

// Reads width, height, resizable, minWidth, minHeight and durationMs; a
// problem is left in `args`.
ResizeWindowArgs read_resize_window_args(ArgReader& args);

// Runs on a worker thread: every window query and change is carried out on
// the UI thread, and the worker sleeps between the frames. Fails with the
// text of the first window operation that fails; the window stays where the
// failure left it. A window that closed meanwhile fails the call.
Status run_resize_window(platform::WindowHost& host, std::uint64_t window_id,
                         const ResizeWindowArgs& args, const SleepFn& sleep);

// The bridge handler: resizes the calling window. Runs on a worker.
Result<nlohmann::json> handle_resize_window(CommandCall& call);

}  // namespace vemtra
