// The geometry of the resize_window animation: where the window goes and
// which rectangle each frame shows. Pure.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/window.h"

namespace vemtra {

// The window as it is when the animation starts, in physical pixels.
struct WindowMetrics {
  double scale = 1;
  platform::Rect outer;  // frame position and size
  platform::Rect inner;  // client-area size (position unused)
  std::optional<platform::Rect> work_area;
};

inline constexpr int kResizeFrameIntervalMs = 16;
inline constexpr std::uint64_t kDefaultResizeSteps = 17;

class ResizeAnimation {
 public:
  // The animation to a client area of width × height logical pixels:
  // the current frame is kept, the centre is kept, and the target is
  // clamped into the work area when one is known.
  ResizeAnimation(const WindowMetrics& from, double width, double height,
                  std::optional<std::uint64_t> duration_ms);

  // False when the target is within a pixel of the current size: nothing
  // moves.
  bool moves() const { return moves_; }
  std::uint64_t steps() const { return steps_; }
  platform::Rect target() const;
  // The rectangle of step i, 1 ≤ i ≤ steps(); the last is target().
  platform::Rect frame(std::uint64_t i) const;

 private:
  double x_, y_, ow_, oh_;    // start
  double tx_, ty_, tw_, th_;  // target
  bool moves_;
  std::uint64_t steps_;
};

// Ease-in-out cubic of t in [0, 1].
double ease_in_out_cubic(double t);

}  // namespace vemtra
