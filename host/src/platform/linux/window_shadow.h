// The soft shadow around a frameless window: drawn by the window itself in a
// transparent margin around its content, which a compositing manager blends
// with whatever lies below. Without a compositor there is neither shadow nor
// margin.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>

namespace vemtra::platform {

// How far the shadow reaches beyond the content, in logical pixels.
inline constexpr int kShadowMargin = 12;

// UI thread only. Lives no longer than its window.
class WindowShadow {
 public:
  // `content` is the window's only child. When `wanted` and the window's
  // screen composites and offers an alpha visual, the window gets that
  // visual; call before the window is realized. The margin starts at 0.
  WindowShadow(GtkWindow* window, GtkWidget* content, std::uint32_t background_rgb, bool wanted);
  ~WindowShadow();
  WindowShadow(const WindowShadow&) = delete;
  WindowShadow& operator=(const WindowShadow&) = delete;

  // True when the window can show a shadow at all (it has an alpha visual).
  bool possible() const { return possible_; }
  // The margin around the content now, in logical pixels.
  int margin() const { return margin_; }
  // Lays the content out `margin` pixels inside the window, tells the window
  // manager that this margin is no part of the frame (_GTK_FRAME_EXTENTS) and
  // lets clicks on it through to what lies below. 0 removes all three.
  // REQUIRES: possible() or margin == 0.
  void set_margin(int margin);

 private:
  void apply_to_window();
  static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer self);

  GtkWindow* window_;
  GtkWidget* content_;
  std::uint32_t background_rgb_;
  bool possible_ = false;
  int margin_ = 0;
};

}  // namespace vemtra::platform
