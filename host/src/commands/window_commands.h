// The window operations the Client may call: state queries and actions on
// its own window or the one named by `label`, the list of windows, the title
// and the viewer window. Showing, moving and sizing are not among them
// (sizes change through resize_window). Main loop only.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>

#include "commands/command.h"

namespace vemtra {

// Runs `act` on the window named by the optional `label` argument, else on
// the caller. Fails with the argument's error or "no window labelled <label>".
Handler on_window(std::function<Result<nlohmann::json>(platform::Window&)> act);

// A query or action of the window, answered as its value (or null).
template <typename T>
Handler window_method(Result<T> (platform::Window::*method)()) {
  return on_window([method](platform::Window& w) { return answer((w.*method)()); });
}

// A rectangle query answered as {width, height}.
Handler window_size(Result<platform::Rect> (platform::Window::*method)());

Result<nlohmann::json> handle_window_labels(CommandCall& call);
// {x, y} of the frame.
Result<nlohmann::json> handle_window_outer_position(CommandCall& call);
// {x, y, width, height} of the monitor's work area, or null when unknown.
Result<nlohmann::json> handle_window_work_area(CommandCall& call);
Result<nlohmann::json> handle_window_set_title(CommandCall& call);
// Opens the viewer window; fails when one is open already.
Result<nlohmann::json> handle_window_create_viewer(CommandCall& call);

}  // namespace vemtra
