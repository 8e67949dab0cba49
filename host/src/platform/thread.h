// Threads with a chosen stack size.
#pragma once

#include <cstddef>
#include <functional>

#include "common/status.h"

namespace vemtra::platform {

// Runs `work` on a new thread with a stack of `stack_bytes` and waits for it.
// Fails, without running `work`, when the thread cannot be created.
Status run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work);

// Gives the calling thread a name that debuggers and process viewers show.
// Best effort: a name the system refuses (Linux keeps 15 bytes) is dropped.
void name_this_thread(const char* name);

}  // namespace vemtra::platform
