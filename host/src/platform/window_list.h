// The windows a window host owns, in the order they were made, each found
// by its label or its id: one label names at most one window, and an id is
// never given twice. Every backend's host keeps its windows in one of these.
// UI thread only, as the host is.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/status.h"
#include "platform/window.h"

namespace vemtra::platform {

template <typename W>
concept ListedWindow = requires(const W& w) {
  { w.id() } -> std::convertible_to<std::uint64_t>;
  { w.label() } -> std::convertible_to<std::string_view>;
};

template <ListedWindow W>
class WindowList {
 public:
  WindowList() = default;
  ~WindowList() { clear(); }
  WindowList(const WindowList&) = delete;
  WindowList& operator=(const WindowList&) = delete;

  // Makes a window with make(id) under a fresh id and keeps it. make answers
  // a std::unique_ptr<W> or a Result of one. Fails without calling make
  // when a window holds `label` already ("a window labelled <label> already
  // exists"), and with make's own error when it fails.
  // REQUIRES: make names the window `label` and gives it the id it is passed.
  template <typename Make>
  Result<W*> add(const std::string& label, Make&& make) {
    if (find(label) != nullptr) return Error{"a window labelled " + label + " already exists"};
    Result<std::unique_ptr<W>> made = std::forward<Make>(make)(next_id_++);
    if (!made.ok()) return made.error();
    windows_.push_back(std::move(*made));
    return windows_.back().get();
  }

  // nullptr when no window has that label or id.
  W* find(std::string_view label) const {
    return find_if([label](const W& w) { return w.label() == label; });
  }
  W* find(std::uint64_t id) const {
    return find_if([id](const W& w) { return w.id() == id; });
  }
  // The first window, in the order they were made, that `match` accepts.
  template <typename Match>
  W* find_if(Match match) const {
    for (const auto& w : windows_) {
      if (match(std::as_const(*w))) return w.get();
    }
    return nullptr;
  }

  // The oldest window still open, or nullptr when there is none.
  W* first() const { return windows_.empty() ? nullptr : windows_.front().get(); }
  std::size_t size() const { return windows_.size(); }

  // The windows as they are now, oldest first. A window removed later
  // leaves its entry dangling: across a call that may close windows, keep
  // ids and find them again.
  std::vector<W*> all() const {
    std::vector<W*> all;
    all.reserve(windows_.size());
    for (const auto& w : windows_) all.push_back(w.get());
    return all;
  }
  std::vector<Window*> windows() const requires std::derived_from<W, Window> {
    std::vector<Window*> all;
    all.reserve(windows_.size());
    for (const auto& w : windows_) all.push_back(w.get());
    return all;
  }

  // Deletes `window`; nothing when it is not kept here. The window is taken
  // out before it is deleted, so its destructor may use the list (a system
  // window's end often reports itself).
  void remove(const W& window) {
    auto it = std::find_if(windows_.begin(), windows_.end(),
                           [&window](const auto& w) { return w.get() == &window; });
    if (it == windows_.end()) return;
    const std::unique_ptr<W> gone = std::move(*it);
    windows_.erase(it);
  }
  // Deletes every window, oldest first. They are taken out of the list
  // first, so a window's destructor finds none of them.
  void clear() {
    std::vector<std::unique_ptr<W>> gone;
    gone.swap(windows_);
    for (auto& w : gone) w.reset();
  }

 private:
  std::vector<std::unique_ptr<W>> windows_;
  std::uint64_t next_id_ = 1;
};

}  // namespace vemtra::platform
