// The tray, shortcut and instance guard where no desktop exists: the tray
// and the shortcut are absent, and every copy is the first.
#include "platform/hotkey.h"
#include "platform/single_instance.h"
#include "platform/tray.h"

namespace vemtra::platform {

Result<std::unique_ptr<Tray>> make_tray(const TrayOptions&, TrayEvents) {
  return std::make_unique<Tray>();
}

Result<std::unique_ptr<Hotkey>> register_hotkey(const Shortcut&, std::function<void()>) {
  return Error{"no global shortcuts on this platform"};
}

Result<InstanceCheck> check_single_instance(const std::string&, const std::string&,
                                            HandoverHandler) {
  return InstanceCheck{std::make_unique<InstanceGuard>()};
}

}  // namespace vemtra::platform
