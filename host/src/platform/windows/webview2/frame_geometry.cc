/*
 * Three pure helpers for a borderless window: the frame insets it keeps, its centred position, and
 * the conversion from logical to physical pixels.
 */
#include "platform/windows/webview2/frame_geometry.h"

#include <algorithm>
#include <cmath>

namespace vemtra::platform::webview2 {

Insets client_insets(bool resizable, bool maximized, const Insets& system_frame) {
  if (maximized) {
    // The top takes the bottom's width rather than the title bar's height. For example, {8, 31, 8,
    // 8} gives {8, 8, 8, 8}.
    return {system_frame.left, system_frame.bottom, system_frame.right, system_frame.bottom};
  }
  if (resizable) return {system_frame.left, 0, system_frame.right, system_frame.bottom};
  return {};
}

Rect centered(int width, int height, const Rect& work_area) {
  // Integer halving, clamped at zero. For example, 1920 − 520 gives 700; a window wider than the
  // area gets a negative gap, which the clamp turns into the area's own edge.
  return Rect{work_area.x + std::max(0, (work_area.width - width) / 2),
              work_area.y + std::max(0, (work_area.height - height) / 2), width, height};
}

int physical(double logical, double scale) {
  return static_cast<int>(std::lround(logical * scale));
}

}  // namespace vemtra::platform::webview2
