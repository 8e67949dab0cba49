// The global shortcut where no desktop exists: none can be registered.
#include "platform/hotkey.h"

namespace vemtra::platform {

// NOLINTNEXTLINE(performance-unnecessary-value-param): the interface's signature, which
// the real backends keep the function through.
Result<std::unique_ptr<Hotkey>> register_hotkey(const Shortcut&, std::function<void()>) {
  return Error{"no global shortcuts on this platform"};
}

}  // namespace vemtra::platform
