// The asynchronous runtime of the long host commands: each task gets a worker
// thread of its own, so a long download never delays a resize animation.
#pragma once

#include <functional>

#include "common/status.h"

namespace vemtra {

// Starts `work` on a new detached thread. Fails with the system's text when
// no thread can be started. `work` must not touch windows (post to the UI
// thread instead) and must not throw.
Status spawn_worker(std::function<void()> work);

}  // namespace vemtra
