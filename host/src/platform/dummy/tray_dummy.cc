// The tray where no desktop exists: a tray that shows nothing.
#include "platform/tray.h"

namespace vemtra::platform {

Result<std::unique_ptr<Tray>> make_tray(const TrayOptions&, TrayEvents events) {
  if (events.on_shown_changed) events.on_shown_changed(false);
  return std::make_unique<Tray>();
}

}  // namespace vemtra::platform
