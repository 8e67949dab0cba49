/*
 * Turns clipboard.capture and tray.set_tooltip calls into updates of the capture gate and the tray
 * tooltip. Each answers null, and an absent gate or tooltip setter is skipped.
 */
#include "commands/capture_commands.h"

#include <utility>

namespace vemtra {

using nlohmann::json;

Result<json> handle_clipboard_capture(CommandCall& call) {
  CaptureRules rules;
  rules.paused = call.args.boolean("paused");
  rules.excluded_programs = call.args.text_list("excluded");
  // Checked before set, so a bad list leaves the gate's earlier rules in place.
  if (auto error = argument_error(call)) return *error;
  if (call.services.capture_gate != nullptr) call.services.capture_gate->set(std::move(rules));
  return json(nullptr);
}

Result<json> handle_tray_set_tooltip(CommandCall& call) {
  const std::string text = call.args.text("text");
  if (auto error = argument_error(call)) return *error;
  if (call.services.set_tray_tooltip) call.services.set_tray_tooltip(text);
  return json(nullptr);
}

}  // namespace vemtra
