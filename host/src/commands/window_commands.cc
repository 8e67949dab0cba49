/*
 * Turns window queries and actions into command handlers. on_window resolves the target window
 * from the optional "label" argument, or else the caller, and passes it to a callback. The
 * rectangle handlers pass a platform::Rect result through rect_answer, which keeps a failure and
 * otherwise reshapes the rectangle into the JSON fields that handler reports. Handlers check
 * argument errors before acting on a window.
 */
#include "commands/window_commands.h"

namespace vemtra {
namespace {

using nlohmann::json;
using platform::Window;

// A missing label targets the calling window. A label with no matching window fails with its text;
// for example, label "x" gives "no window labelled x".
Result<Window*> target_window(CommandCall& call) {
  std::optional<std::string> label = call.args.optional_text("label");
  if (auto error = argument_error(call)) return *error;
  if (!label) return call.caller;
  Window* w = call.services.windows->find_window(*label);
  if (w == nullptr) return Error{"no window labelled " + *label};
  return w;
}

// A failed query's error is passed on unchanged. Otherwise `shape` picks the fields; for example,
// size_of turns {x 10, y 20, width 800, height 600} into {"width": 800, "height": 600}.
Result<json> rect_answer(const Result<platform::Rect>& rect, json (*shape)(const platform::Rect&)) {
  if (!rect.ok()) return rect.error();
  return shape(rect.value());
}

json size_of(const platform::Rect& r) { return {{"width", r.width}, {"height", r.height}}; }
json position_of(const platform::Rect& r) { return {{"x", r.x}, {"y", r.y}}; }
json area_of(const platform::Rect& r) {
  return {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}};
}

}  // namespace

// The returned handler looks up the window on each call, so one handler serves every caller. A
// failed lookup returns before `act` runs.
Handler on_window(std::function<Result<json>(Window&)> act) {
  return [act = std::move(act)](CommandCall& call) -> Result<json> {
    Result<Window*> w = target_window(call);
    if (!w.ok()) return w.error();
    return act(*w.value());
  };
}

Handler window_size(Result<platform::Rect> (Window::*method)()) {
  return on_window([method](Window& w) { return rect_answer((w.*method)(), size_of); });
}

// Starts as a JSON array, so an empty list of windows answers [] rather than null.
Result<json> handle_window_labels(CommandCall& call) {
  json labels = json::array();
  for (Window* w : call.services.windows->windows()) labels.push_back(w->label());
  return labels;
}

Result<json> handle_window_outer_position(CommandCall& call) {
  return on_window([](Window& w) { return rect_answer(w.outer_rect(), position_of); })(call);
}

Result<json> handle_window_work_area(CommandCall& call) {
  return on_window([](Window& w) -> Result<json> {
    Result<std::optional<platform::Rect>> area = w.work_area();
    if (!area.ok()) return area.error();
    // An unknown work area is answered with null, not an error.
    if (!area.value()) return json(nullptr);
    return area_of(*area.value());
  })(call);
}

Result<json> handle_window_set_title(CommandCall& call) {
  // The lookup result is held here and reported only after the argument check below.
  Result<Window*> w = target_window(call);
  const std::string title = call.args.text("title");
  // A bad argument wins over an unknown label.
  if (auto error = argument_error(call)) return *error;
  if (!w.ok()) return w.error();
  return answer(w.value()->set_title(title));
}

Result<json> handle_window_create_viewer(CommandCall& call) {
  const std::string title = call.args.text("title");
  if (auto error = argument_error(call)) return *error;
  const platform::WindowOptions options = viewer_window_options(title);
  // A second viewer is refused by the window host with its own text.
  Result<Window*> created = call.services.windows->create_window(options);
  if (!created.ok()) return created.error();
  return json(nullptr);
}

}  // namespace vemtra
