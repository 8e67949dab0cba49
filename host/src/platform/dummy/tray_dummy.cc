// The tray where no desktop exists: a tray that shows nothing.
#include "platform/tray.h"

namespace vemtra::platform {
namespace {

class HiddenTray final : public Tray {
 public:
  void set_tooltip(const std::string&) override {}
};

}  // namespace

// NOLINTNEXTLINE(performance-unnecessary-value-param): the interface's signature
Result<std::unique_ptr<Tray>> make_tray(const TrayOptions&, TrayEvents events) {
  if (events.on_shown_changed) events.on_shown_changed(false);
  return std::unique_ptr<Tray>(std::make_unique<HiddenTray>());
}

}  // namespace vemtra::platform
