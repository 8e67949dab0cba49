// What the host has learnt about the desktop around it, for the Client:
// whether a tray shows the icon (else the Client offers its own way to
// quit), whether the global shortcut works (else the Client says so once)
// and whether the clipboard tells which program made a copy (else programs
// cannot be excluded). Each is unknown until the desktop has answered. Main
// loop only.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>

namespace vemtra {

struct DesktopFacts {
  std::optional<bool> tray_shown;
  std::optional<bool> shortcut_works;
  std::optional<bool> clipboard_owners;

  // {"trayShown": …, "shortcutWorks": …, "clipboardOwners": …}, each true,
  // false or null.
  nlohmann::json to_json() const {
    const auto fact = [](const std::optional<bool>& v) {
      return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
    };
    return {{"trayShown", fact(tray_shown)},
            {"shortcutWorks", fact(shortcut_works)},
            {"clipboardOwners", fact(clipboard_owners)}};
  }
};

}  // namespace vemtra
