// The global shortcut where no desktop exists: none can be registered.
#include "platform/hotkey.h"

namespace vemtra::platform {

// The interface's signature, which the real backends keep the function through.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
Result<std::unique_ptr<Hotkey>> register_hotkey(const Shortcut&, std::function<void()>) {
  return Error{"no global shortcuts on this platform"};
}

}  // namespace vemtra::platform
