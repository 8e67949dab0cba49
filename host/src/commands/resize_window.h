// resize_window: the animated move to a new client-area size.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "commands/host_commands.h"
#include "common/status.h"
#include "platform/window.h"

namespace vemtra {

using SleepFn = std::function<void(std::chrono::milliseconds)>;

// Runs on a worker thread: every window query and change is carried out on
// the UI thread, and the worker sleeps between the frames. Fails with the
// text of the first window operation that fails; the window stays where the
// failure left it. A window that closed meanwhile fails the call.
Status run_resize_window(platform::WindowHost& host, std::uint64_t window_id,
                         const ResizeWindowArgs& args, const SleepFn& sleep);

}  // namespace vemtra
