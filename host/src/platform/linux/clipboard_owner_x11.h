// Which program owns the CLIPBOARD selection on X11. Asked over a private
// XCB connection: XCB hands a request's error back with its reply, so a
// window that vanishes while it is being asked about costs only that answer
// (Xlib would pass the error to the process-wide handler, which ends the
// process).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vemtra::platform {

class X11OwnerLookup {
 public:
  // nullptr when no X display can be reached.
  static std::unique_ptr<X11OwnerLookup> connect();
  virtual ~X11OwnerLookup() = default;

  // The owner's names, most telling first: the class and instance of
  // WM_CLASS on the owner window, or on its client leader when the owner is
  // a helper window without one; then the base name of the executable and
  // the process name of the X client that made the window (from the
  // X-Resource extension, else the window's _NET_WM_PID). Empty when the
  // selection has no owner. Only the thread that uses the lookup may call.
  virtual std::vector<std::string> owner_names() = 0;
};

// A WM_CLASS property (instance and class, each ended by a NUL) as names,
// class first; empty names dropped.
std::vector<std::string> wm_class_names(std::string_view property);

// What /proc says of process `pid`: the base name of its executable (when
// it may be read) and its process name. Empty for a process that is gone.
std::vector<std::string> process_names(std::uint32_t pid);

}  // namespace vemtra::platform
