/*
 * Implements the in-memory window. Each action is logged in `actions`, fails when its name is in
 * `failing`, and changes state only on success. set_outer_rect and outer_rect share pending_rect_
 * and pending_reads_ to imitate a slow or lossy window manager. take_rect keeps the frame size
 * between outer and inner.
 */
#include "platform/dummy/fake_window.h"

#include <algorithm>
#include <cmath>

namespace vemtra::platform {

FakeWindow::FakeWindow(std::uint64_t id, const WindowOptions& opts)
    : resizable(opts.resizable),
      min_size(opts.min_size),
      window_title(opts.title),
      id_(id),
      label_(opts.label) {
  // Sizes are rounded to whole pixels, and outer starts equal to inner, so the frame is zero until
  // a test sets them apart.
  inner = {0, 0, static_cast<int>(std::lround(opts.size.width)),
           static_cast<int>(std::lround(opts.size.height))};
  outer = inner;
  focused = opts.focused;
}

bool FakeWindow::fails(const std::string& name) const {
  return std::find(failing.begin(), failing.end(), name) != failing.end();
}

Status FakeWindow::act(const std::string& name) {
  // Recorded before the failure check, so a failing action still appears in the log.
  actions.push_back(name);
  if (fails(name)) return Error{name + " failed"};
  return {};
}

Status FakeWindow::show() {
  Status s = act("show");
  if (s.ok()) visible = true;
  return s;
}
Status FakeWindow::hide() {
  Status s = act("hide");
  if (s.ok()) {
    visible = false;
    focused = false;
  }
  return s;
}
Status FakeWindow::minimize() {
  Status s = act("minimize");
  if (s.ok()) minimized = true;
  return s;
}
Status FakeWindow::unminimize() {
  Status s = act("unminimize");
  if (s.ok()) minimized = false;
  return s;
}
Status FakeWindow::set_focus() {
  Status s = act("set_focus");
  if (s.ok()) focused = true;
  return s;
}
Status FakeWindow::toggle_maximize() {
  Status s = act("toggle_maximize");
  if (s.ok()) maximized = !maximized;
  return s;
}
Status FakeWindow::set_title(const std::string& title) {
  Status s = act("set_title");
  if (s.ok()) window_title = title;
  return s;
}
Status FakeWindow::set_outer_rect(const Rect& rect) {
  Status s = act("set_outer_rect");
  if (!s.ok()) return s;
  rects.push_back(rect);
  // Dropped requests are checked first: the rect is still recorded but is neither applied nor
  // queued.
  if (dropped_requests > 0) {
    --dropped_requests;
  } else if (outer_rect_lag == 0) {
    take_rect(rect);
  } else if (pending_rect_ != rect) {  // asking again for the same size does not start over
    pending_rect_ = rect;
    pending_reads_ = outer_rect_lag;
  }
  return s;
}

Result<Rect> FakeWindow::outer_rect() {
  // With a lag of 2, the first read after the request returns the old rect; the second read
  // applies and returns the new one. A negative lag never counts down.
  if (pending_rect_ && pending_reads_ > 0 && --pending_reads_ == 0) {
    take_rect(*pending_rect_);
    pending_rect_.reset();
  }
  return query("outer_rect", outer);
}

void FakeWindow::take_rect(const Rect& rect) {
  // The frame size is kept. With outer 800x600 and inner 780x570, a new outer of 1000x700 gives an
  // inner of 980x670 at the new position.
  const int frame_w = outer.width - inner.width;
  const int frame_h = outer.height - inner.height;
  outer = rect;
  inner = {rect.x, rect.y, rect.width - frame_w, rect.height - frame_h};
}
Status FakeWindow::set_resizable(bool value) {
  Status s = act("set_resizable");
  if (s.ok()) resizable = value;
  return s;
}
Status FakeWindow::set_min_size(std::optional<LogicalSize> size) {
  Status s = act("set_min_size");
  if (s.ok()) min_size = size;
  return s;
}

Result<Window*> FakeWindowHost::create_window(const WindowOptions& opts) {
  Result<FakeWindow*> created = windows_.add(
      opts.label, [&opts](std::uint64_t id) { return std::make_unique<FakeWindow>(id, opts); });
  // The list's error is passed on as the host's error.
  if (!created.ok()) return created.error();
  return static_cast<Window*>(*created);
}

void FakeWindowHost::remove(std::string_view label) {
  if (FakeWindow* window = windows_.find(label)) windows_.remove(*window);
}

}  // namespace vemtra::platform
