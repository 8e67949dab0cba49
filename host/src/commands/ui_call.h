// Running a piece of work on the UI thread from a worker and waiting for its
// result. Workers never touch windows themselves.
#pragma once

#include <functional>
#include <future>
#include <memory>

#include "platform/window.h"

namespace vemtra {

// Posts `work` to the UI thread and blocks until it has run.
// REQUIRES: not called on the UI thread (it would wait for itself).
template <typename T>
T call_on_ui(platform::WindowHost& host, std::function<T()> work) {
  auto done = std::make_shared<std::promise<T>>();
  std::future<T> result = done->get_future();
  host.post([done, work = std::move(work)] { done->set_value(work()); });
  return result.get();
}

}  // namespace vemtra
