/*
 * Runs a callable on a new POSIX thread with a chosen stack size and blocks until it returns; it
 * also names the calling thread.
 */
#include <pthread.h>

#include "common/posix_file.h"
#include "platform/thread.h"

namespace vemtra::platform {

Status run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread{};
  if (rc == 0) {
    rc = pthread_create(
        &thread, &attr,
        [](void* fn) -> void* {
          (*static_cast<const std::function<void()>*>(fn))();
          return nullptr;
        },
        const_cast<std::function<void()>*>(&work));
  }
  pthread_attr_destroy(&attr);
  // rc holds whichever of pthread_attr_setstacksize or pthread_create failed; both return an error
  // code rather than setting errno.
  if (rc != 0) return Error{errno_text(rc)};
  pthread_join(thread, nullptr);
  return {};
}

void name_this_thread(const char* name) { pthread_setname_np(pthread_self(), name); }

}  // namespace vemtra::platform
