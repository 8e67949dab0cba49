// What the Client says about capture: whether it is paused and which
// programs' copies are never taken (the watcher's gate), and the tray's
// tooltip that tells it. Main loop only.
#pragma once

#include <nlohmann/json.hpp>

#include "commands/command.h"

namespace vemtra {

// Arguments `paused` (boolean) and `excluded` (array of program names);
// replaces the gate's rules, answers null.
Result<nlohmann::json> handle_clipboard_capture(CommandCall& call);

// Argument `text`: the tray icon's new tooltip. Answers null, also where no
// tray exists.
Result<nlohmann::json> handle_tray_set_tooltip(CommandCall& call);

}  // namespace vemtra
