// Running the thread's messages while waiting for something they bring
// about (an engine's asynchronous answer, a posted message).
#pragma once

#include <windows.h>

#include <chrono>

namespace vemtra::platform::windows {

// Dispatches the thread's messages until `done()` holds or `timeout`
// passes; false on timeout. Sleeps while no message is queued.
template <typename Done>
bool pump_until(Done done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (!done()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return true;
}

}  // namespace vemtra::platform::windows
