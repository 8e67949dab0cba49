#include "commands/resize_window.h"

#include <optional>

#include "commands/resize_geometry.h"
#include "commands/ui_call.h"

namespace vemtra {
namespace {

// How many frame intervals (four seconds) to wait at most for the window to
// reach its target size: a window manager on a busy machine takes far longer
// than a frame or two, and the flags set next must find the final size.
constexpr int kSettleFrames = 4000 / kResizeFrameIntervalMs;
// A window manager still working through the earlier frames can lose the
// last one, and the window would stay a step short for good; the target is
// asked for again this often (about a quarter second) until it is reached.
constexpr int kReaskFrames = 250 / kResizeFrameIntervalMs;

// Runs `op` on the window on the UI thread; R is Status or a Result.
template <typename R>
R on_window(platform::WindowHost& host, std::uint64_t id,
            const std::function<R(platform::Window&)>& op) {
  return call_on_ui<R>(host, [&host, id, &op]() -> R {
    platform::Window* window = host.find_window(id);
    if (window == nullptr) return Error{"the window was closed"};
    return op(*window);
  });
}

Result<WindowMetrics> read_metrics(platform::Window& w) {
  Result<double> scale = w.scale_factor();
  if (!scale.ok()) return scale.error();
  Result<platform::Rect> outer = w.outer_rect();
  if (!outer.ok()) return outer.error();
  Result<platform::Rect> inner = w.inner_rect();
  if (!inner.ok()) return inner.error();
  Result<std::optional<platform::Rect>> area = w.work_area();
  if (!area.ok()) return area.error();
  return WindowMetrics{scale.value(), outer.value(), inner.value(), area.value()};
}

}  // namespace

Status run_resize_window(platform::WindowHost& host, std::uint64_t window_id,
                         const ResizeWindowArgs& args, const SleepFn& sleep) {
  std::optional<platform::LogicalSize> min_size;
  if (args.min_width && args.min_height) {
    min_size = platform::LogicalSize{*args.min_width, *args.min_height};
  }

  // Lifted first, or the window could not shrink below an earlier minimum.
  Status status = on_window<Status>(
      host, window_id, [](platform::Window& w) { return w.set_min_size(std::nullopt); });
  if (!status.ok()) return status;

  const Result<WindowMetrics> metrics =
      on_window<Result<WindowMetrics>>(host, window_id, read_metrics);
  if (!metrics.ok()) return metrics.error();

  const ResizeAnimation animation(metrics.value(), args.width, args.height, args.duration_ms);
  if (animation.moves()) {
    for (std::uint64_t i = 1; i <= animation.steps(); ++i) {
      const platform::Rect frame = animation.frame(i);
      status = on_window<Status>(host, window_id,
                                 [&frame](platform::Window& w) { return w.set_outer_rect(frame); });
      if (!status.ok()) return status;
      if (i < animation.steps()) sleep(std::chrono::milliseconds(kResizeFrameIntervalMs));
    }
    // A window manager applies the last frame a moment later; the answer,
    // and a fixed size set next, must follow the size the window really has.
    const platform::Rect target = animation.target();
    for (int frame = 0; frame < kSettleFrames; ++frame) {
      const Result<platform::Rect> now = on_window<Result<platform::Rect>>(
          host, window_id, [](platform::Window& w) { return w.outer_rect(); });
      if (!now.ok() || (now->width == target.width && now->height == target.height)) break;
      if (frame > 0 && frame % kReaskFrames == 0) {
        status = on_window<Status>(
            host, window_id, [&target](platform::Window& w) { return w.set_outer_rect(target); });
        if (!status.ok()) return status;
      }
      sleep(std::chrono::milliseconds(kResizeFrameIntervalMs));
    }
  }

  status = on_window<Status>(
      host, window_id, [&args](platform::Window& w) { return w.set_resizable(args.resizable); });
  if (!status.ok() || !min_size) return status;
  return on_window<Status>(host, window_id,
                           [&min_size](platform::Window& w) { return w.set_min_size(min_size); });
}

ResizeWindowArgs read_resize_window_args(ArgReader& args) {
  return ResizeWindowArgs{
      args.positive_number("width"),   args.positive_number("height"),
      args.boolean("resizable"),       args.optional_size("minWidth"),
      args.optional_size("minHeight"), args.optional_whole_number("durationMs")};
}

Result<nlohmann::json> handle_resize_window(CommandCall& call) {
  const ResizeWindowArgs args = read_resize_window_args(call.args);
  if (auto error = argument_error(call)) return *error;
  return answer(
      run_resize_window(*call.services.windows, call.caller_id, args, call.services.sleep));
}

}  // namespace vemtra
