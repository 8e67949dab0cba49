#include "commands/resize_geometry.h"

#include <algorithm>
#include <cmath>

namespace vemtra {

double ease_in_out_cubic(double t) {
  if (t < 0.5) return 4 * t * t * t;
  const double u = 2 - 2 * t;
  return 1 - u * u * u / 2;
}

ResizeAnimation::ResizeAnimation(const WindowMetrics& from, double width, double height,
                                 std::optional<std::uint64_t> duration_ms)
    : x_(from.outer.x), y_(from.outer.y), ow_(from.outer.width), oh_(from.outer.height) {
  // The request is for the client area; the current frame is added to it.
  tw_ = width * from.scale + (ow_ - from.inner.width);
  th_ = height * from.scale + (oh_ - from.inner.height);
  moves_ = !(std::abs(ow_ - tw_) < 1 && std::abs(oh_ - th_) < 1);

  tx_ = x_ + (ow_ - tw_) / 2;
  ty_ = y_ + (oh_ - th_) / 2;
  if (from.work_area) {
    const platform::Rect& a = *from.work_area;
    // max after min: a window larger than the work area goes to its left/top edge.
    tx_ = std::max<double>(a.x, std::min(tx_, a.x + a.width - tw_));
    ty_ = std::max<double>(a.y, std::min(ty_, a.y + a.height - th_));
  }
  steps_ = duration_ms ? std::max<std::uint64_t>(1, *duration_ms / kResizeFrameIntervalMs)
                       : kDefaultResizeSteps;
}

platform::Rect ResizeAnimation::target() const { return frame(steps_); }

platform::Rect ResizeAnimation::frame(std::uint64_t i) const {
  const double e = ease_in_out_cubic(static_cast<double>(i) / static_cast<double>(steps_));
  // std::round rounds halves away from zero.
  auto lerp = [e](double a, double b) { return static_cast<int>(std::round(a + (b - a) * e)); };
  return {lerp(x_, tx_), lerp(y_, ty_), lerp(ow_, tw_), lerp(oh_, th_)};
}

}  // namespace vemtra
