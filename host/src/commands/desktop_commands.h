// The application's facts, clipboard writes and the opener: the desktop
// operations the Client may call. Nothing here reads the clipboard. Main
// loop only.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "commands/command.h"

namespace vemtra {

Result<nlohmann::json> handle_app_name(CommandCall& call);
Result<nlohmann::json> handle_app_version(CommandCall& call);
Result<nlohmann::json> handle_app_identifier(CommandCall& call);
Result<nlohmann::json> handle_app_engine_version(CommandCall& call);
// DesktopFacts::to_json(): whether a tray shows the icon and whether the
// global shortcut works.
Result<nlohmann::json> handle_app_desktop(CommandCall& call);
// Ends the program with status 0, as the tray's "Quit" does: the Client's
// way out where no tray shows the icon.
Result<nlohmann::json> handle_app_quit(CommandCall& call);

Result<nlohmann::json> handle_clipboard_write_text(CommandCall& call);
// The pixels travel as the raw body, their size as the x-width and x-height
// headers. Fails with "expected raw bytes" for a JSON body and "missing
// x-width or x-height header" when either is absent or not a number.
Result<nlohmann::json> handle_clipboard_write_image(CommandCall& call);

// Fails with "not allowed to open this URL: <url>" unless opener_allows_url.
Result<nlohmann::json> handle_opener_open_url(CommandCall& call);
Result<nlohmann::json> handle_opener_show_in_folder(CommandCall& call);

// True for the URL schemes the opener may hand to the desktop: mailto:,
// tel:, http:// and https:// (any letter case).
bool opener_allows_url(std::string_view url);

}  // namespace vemtra
