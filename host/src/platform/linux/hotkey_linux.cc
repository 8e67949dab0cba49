// Which shortcut backend serves this session. On Wayland an X11 grab
// through XWayland sees the keys only while one of our windows has the
// focus, so the desktop portal is asked first and the grab is the fallback;
// on X11 the grab works everywhere and is used alone.
#include <cstdlib>

#include "platform/linux/hotkey_backends.h"

namespace vemtra::platform {

Result<std::unique_ptr<Hotkey>> register_hotkey(const Shortcut& shortcut,
                                                std::function<void()> on_press) {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland != nullptr && *wayland != '\0') {
    auto grab = [shortcut, on_press] { return grab_x11_hotkey(shortcut, on_press); };
    if (std::unique_ptr<Hotkey> portal = bind_portal_hotkey(shortcut, on_press, grab)) {
      return portal;
    }
  }
  return grab_x11_hotkey(shortcut, std::move(on_press));
}

}  // namespace vemtra::platform
