// The frame of a window that draws no title bar or border of its own: how
// much of the system's frame it keeps, and where it opens. Pure; physical
// pixels throughout.
#pragma once

#include "platform/window.h"

namespace vemtra::platform::webview2 {

// The widths of a frame's four sides.
struct Insets {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  friend bool operator==(const Insets&, const Insets&) = default;
};

// The part of the system's frame (`system_frame`, title bar included at the
// top) that stays outside the client area. A fixed window keeps none: its
// web view fills it and the shadow alone marks its edge. A resizable one
// keeps the sides and the bottom, whose borders are invisible but can be
// dragged, and never the title bar. A maximised one keeps a side's width on
// all four sides, as the system places that much of it off the screen.
Insets client_insets(bool resizable, bool maximized, const Insets& system_frame);

// A window of `width` × `height` centred in `work_area`; one larger than the
// work area starts at its left or top edge.
Rect centered(int width, int height, const Rect& work_area);

// `logical` pixels at `scale`, rounded to the nearest whole pixel.
int physical(double logical, double scale);

}  // namespace vemtra::platform::webview2
