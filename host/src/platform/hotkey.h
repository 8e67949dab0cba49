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
};

// Registers `shortcut`; on_press runs on the UI thread at every key-down of
// exactly that combination. Fails with the system's reason, for example
// when another program holds the combination.
Result<std::unique_ptr<Hotkey>> register_hotkey(const Shortcut& shortcut,
                                                std::function<void()> on_press);

}  // namespace vemtra::platform
