// The global shortcut where no desktop exists: none can be registered.
#include "platform/hotkey.h"

namespace vemtra::platform {

Result<std::unique_ptr<Hotkey>> register_hotkey(const Shortcut&, std::function<void()>) {
  return Error{"no global shortcuts on this platform"};
}

}  // namespace vemtra::platform
