// Portable fallback: the standard thread's own stack size.
#include <system_error>
#include <thread>

#include "platform/thread.h"

namespace vemtra::platform {

Status run_on_thread_with_stack(std::size_t, const std::function<void()>& work) {
  try {
    std::thread(work).join();
  } catch (const std::system_error& e) {
    return Error{e.what()};
  }
  return {};
}

void name_this_thread(const char*) {}

}  // namespace vemtra::platform
