// The in-memory window host: windows are plain state, post() runs the task
// at once on the calling thread, and every call is recorded. Builds
// everywhere and serves as the test fake of the window host.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/window.h"
#include "platform/window_list.h"

namespace vemtra::platform {

class FakeWindow final : public Window {
 public:
  FakeWindow(std::uint64_t id, const WindowOptions& opts);

  // The state a real window would report; tests set it directly.
  bool visible = true;
  bool minimized = false;
  bool maximized = false;
  bool focused = false;
  bool resizable = false;
  double scale = 1;
  Rect outer;
  Rect inner;
  std::optional<Rect> area;
  std::optional<LogicalSize> min_size;
  std::string window_title;

  // A slow window manager: set_outer_rect takes effect only after this many
  // further outer_rect reads (never when negative).
  int outer_rect_lag = 0;
  // A window manager that loses requests: this many set_outer_rect calls are
  // recorded but never take effect.
  int dropped_requests = 0;
  // Queries named here fail with "<name> failed".
  std::vector<std::string> failing;
  // Every action in order, e.g. "unminimize", "show", "set_outer_rect".
  std::vector<std::string> actions;
  std::vector<Rect> rects;                                  // each set_outer_rect
  std::vector<std::pair<std::string, std::string>> events;  // (name, payload)

  std::uint64_t id() const override { return id_; }
  const std::string& label() const override { return label_; }
  Result<bool> is_visible() override { return query("is_visible", visible); }
  Result<bool> is_minimized() override { return query("is_minimized", minimized); }
  Result<bool> is_maximized() override { return query("is_maximized", maximized); }
  Result<bool> is_focused() override { return query("is_focused", focused); }
  Result<bool> is_resizable() override { return query("is_resizable", resizable); }
  Result<double> scale_factor() override { return query("scale_factor", scale); }
  Result<Rect> outer_rect() override;
  Result<Rect> inner_rect() override { return query("inner_rect", inner); }
  Result<std::optional<Rect>> work_area() override { return query("work_area", area); }
  Result<std::string> title() override { return query("title", window_title); }

  Status show() override;
  Status hide() override;
  Status minimize() override;
  Status unminimize() override;
  Status set_focus() override;
  Status focus_web_view() override { return act("focus_web_view"); }
  Status toggle_maximize() override;
  Status set_title(const std::string& title) override;
  Status start_dragging() override { return act("start_dragging"); }
  Status request_close() override { return act("request_close"); }
  Status set_outer_rect(const Rect& rect) override;
  Status set_resizable(bool value) override;
  Status set_min_size(std::optional<LogicalSize> size) override;
  void emit(std::string_view event, std::string_view payload_json) override {
    events.emplace_back(event, payload_json);
  }

 private:
  bool fails(const std::string& name) const;
  template <typename T>
  Result<T> query(const std::string& name, const T& value) const {
    if (fails(name)) return Error{name + " failed"};
    return value;
  }
  Status act(const std::string& name);
  void take_rect(const Rect& rect);

  std::optional<Rect> pending_rect_;
  int pending_reads_ = 0;

  std::uint64_t id_;
  std::string label_;
};

class FakeWindowHost final : public WindowHost {
 public:
  Result<Window*> create_window(const WindowOptions& opts) override;
  Window* find_window(std::string_view label) override { return windows_.find(label); }
  Window* find_window(std::uint64_t id) override { return windows_.find(id); }
  std::vector<Window*> windows() override { return windows_.windows(); }
  void post(std::function<void()> task) override { task(); }
  int run() override { return status_; }
  void quit(int status) override {
    status_ = status;
    ++quits;
  }
  std::string engine_version() override { return "0.0.0"; }

  FakeWindow* fake(std::string_view label) { return windows_.find(label); }
  void remove(std::string_view label);

  int quits = 0;  // calls of quit()
 private:
  WindowList<FakeWindow> windows_;
  int status_ = 0;
};

}  // namespace vemtra::platform
