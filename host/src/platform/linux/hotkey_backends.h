// The Linux shortcut backends behind platform/hotkey.h, chosen in
// hotkey_linux.cc.
#pragma once

#include <functional>
#include <memory>

#include "platform/hotkey.h"

namespace vemtra::platform {

// A passive key grab on the X11 root window. Through XWayland it sees the
// keys only while one of our windows has the focus.
Result<std::unique_ptr<Hotkey>> grab_x11_hotkey(const Shortcut& shortcut,
                                                std::function<void()> on_press);

// Binds the shortcut through org.freedesktop.portal.GlobalShortcuts on the
// session bus. Answers at once; the portal's answer settles it. When the
// portal is missing or fails (not when the user refuses), `fallback` is
// asked for a registration instead and settles the Hotkey with its own.
// nullptr when there is no session bus.
std::unique_ptr<Hotkey> bind_portal_hotkey(
    const Shortcut& shortcut, std::function<void()> on_press,
    std::function<Result<std::unique_ptr<Hotkey>>()> fallback);

}  // namespace vemtra::platform
