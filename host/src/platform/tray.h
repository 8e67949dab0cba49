// The notification-area icon with its menu.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/status.h"
#include "platform/window.h"

namespace vemtra::platform {

struct TrayMenuItem {
  std::string id;  // empty for a separator
  std::string text;
};

struct TrayOptions {
  std::string id;
  std::string tooltip;
  std::vector<IconImage> icon;
  std::vector<TrayMenuItem> menu;
};

// Called on the UI thread.
struct TrayEvents {
  std::function<void(const std::string& item_id)> on_menu_item;
  // A left click (button released); the menu opens on a right click only.
  std::function<void()> on_left_click;
  // Whether a tray host (a panel showing StatusNotifierItems, or an XEmbed
  // tray) shows the icon: told once it is known, then at every change.
  std::function<void(bool shown)> on_shown_changed;
};

// The icon stays while the object lives. UI thread only.
class Tray {
 public:
  virtual ~Tray() = default;

  // Replaces the text shown when the pointer rests on the icon.
  virtual void set_tooltip(const std::string& text) = 0;
};

Result<std::unique_ptr<Tray>> make_tray(const TrayOptions& opts, TrayEvents events);

}  // namespace vemtra::platform
