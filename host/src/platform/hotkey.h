// A system-wide keyboard shortcut.
#pragma once

#include <functional>
#include <memory>

#include "common/status.h"

namespace vemtra::platform {

struct Shortcut {
  bool control = false;
  bool shift = false;
  bool alt = false;
  char key = 0;  // an upper-case letter
};

// The shortcut stays registered while the object lives. UI thread only.
class Hotkey {
 public:
  virtual ~Hotkey() = default;

  // Calls `settled` once, on the UI thread, when it is known whether the
  // shortcut works: with success, or with the reason it does not (the user
  // refused it, no way to register one was left). A registration the system
  // answers at once has settled already, and calls it before returning.
  // By value: an override keeps the callback until the desktop answers.
  // NOLINTNEXTLINE(performance-unnecessary-value-param)
  virtual void when_settled(std::function<void(Status)> settled) { settled({}); }
};

// Registers `shortcut`; on_press runs on the UI thread at every key-down of
// exactly that combination. Fails with the system's reason, for example
// when another program holds the combination. Where the desktop asks the
// user (Linux: the GlobalShortcuts portal of a Wayland session) it answers a
// Hotkey still settling; see Hotkey::when_settled.
Result<std::unique_ptr<Hotkey>> register_hotkey(const Shortcut& shortcut,
                                                std::function<void()> on_press);

}  // namespace vemtra::platform
