/*
 * Runs each task on a detached thread of its own, returning the system's message when no thread
 * can start.
 */
#include "app/worker.h"

#include <system_error>
#include <thread>

namespace vemtra {

Status spawn_worker(std::function<void()> work) {
  try {
    std::thread(std::move(work)).detach();
  } catch (const std::system_error& e) {
    return Error{e.what()};
  }
  return {};
}

}  // namespace vemtra
