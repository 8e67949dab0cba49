// One top-level GTK window holding one web view: the window operations and
// the window's own signals, which carry this object as their user data.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/linux/window_shadow.h"
#include "platform/window.h"

namespace vemtra::platform {

// UI thread only. Lives exactly as long as its GTK window: the window's
// destruction calls `on_destroyed`, which deletes this object.
//
// A frameless window with a shadow is larger than what the user sees as the
// window: the shadow's margin lies around it (see WindowShadow). Every rectangle
// here, read or set, is the visible window without that margin.
class GtkWebWindow final : public Window {
 public:
  // `window` holds `view`; both are GTK's (the window is a toplevel, not yet
  // realized). Its size, background and shadow are set from `opts` here. The
  // window's and the view's signals are connected here and disconnected
  // again when this object goes.
  GtkWebWindow(std::uint64_t id, const WindowOptions& opts, GtkWindow* window, WebKitWebView* view,
               std::string app_origin, WebHandler& handler,
               std::function<void(GtkWebWindow&)> on_destroyed);
  ~GtkWebWindow() override;
  GtkWebWindow(const GtkWebWindow&) = delete;
  GtkWebWindow& operator=(const GtkWebWindow&) = delete;

  std::uint64_t id() const override { return id_; }
  const std::string& label() const override { return label_; }
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return view_; }

  Result<bool> is_visible() override;
  Result<bool> is_minimized() override;
  Result<bool> is_maximized() override;
  Result<bool> is_focused() override;
  Result<bool> is_resizable() override { return resizable_; }
  Result<double> scale_factor() override;
  Result<Rect> outer_rect() override;
  Result<Rect> inner_rect() override;
  Result<std::optional<Rect>> work_area() override;
  Result<std::string> title() override;

  Status show() override;
  Status hide() override;
  Status minimize() override;
  Status unminimize() override;
  Status set_focus() override;
  Status focus_web_view() override;
  Status toggle_maximize() override;
  Status set_title(const std::string& title) override;
  Status start_dragging() override;
  Status request_close() override;
  Status set_outer_rect(const Rect& rect) override;
  Status set_resizable(bool resizable) override;
  Status set_min_size(std::optional<LogicalSize> size) override;

  void emit(std::string_view event, std::string_view payload_json) override;

 private:
  void apply_size_hints();
  void apply_min_size();
  // Puts the visible window's top-left corner at (x, y) and sizes its client
  // area, all in logical pixels.
  void place(int x, int y, int width, int height);
  // The shadow's margin as the window's state and the screen now allow;
  // `keep_place` keeps the visible window where it is while the margin
  // changes (the window manager places a maximised window itself).
  void update_shadow(bool keep_place);
  // `r` (logical pixels of the whole window) without the shadow's margin,
  // in physical pixels.
  Rect visible_part(GdkRectangle r) const;
  void check_focus_soon();
  void reload_after_crash(WebKitWebProcessTerminationReason reason);

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static void on_composited_changed(GdkScreen*, gpointer self);

  std::uint64_t id_;
  std::string label_;
  std::string url_;
  std::string app_origin_;
  WebHandler& handler_;
  std::function<void(GtkWebWindow&)> on_destroyed_;
  GtkWindow* window_;    // owned by GTK; this object dies with it
  WebKitWebView* view_;  // child of window_
  bool resizable_;
  std::optional<LogicalSize> min_size_;
  WindowShadow shadow_;
  GdkWindowState state_ = static_cast<GdkWindowState>(0);
  bool reported_focus_ = false;
  guint focus_check_ = 0;  // the pending check_focus_soon timer, or 0
  gint64 last_restart_us_ = 0;
};

}  // namespace vemtra::platform
