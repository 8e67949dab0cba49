// The host commands that stream a file into the Downloads folder:
// save_begin, save_append (raw body), save_finish and save_abort. A save is
// identified only by its final path; its bytes collect in "<path>.part".
// Each runs on a worker, one call at a time, in the order the calls came.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "commands/command.h"
#include "common/status.h"
#include "files/downloads_folder.h"

namespace vemtra {

// Chooses a free final path in the Downloads folder for the safe form of
// `file_name` and creates its empty ".part" file, exclusively. Returns the
// final path, or the folder lookup's / system's error text.
Result<std::string> save_begin(const DownloadsFolder& downloads, const std::string& file_name);

// Appends `body` to the ".part" file of the path carried, percent-encoded,
// by the x-path header. Fails with "missing x-path header" when the header
// is absent or holds a byte other than tab or printable ASCII, with
// "expected raw bytes" when the body arrived as JSON, with a text naming the
// path when it does not lie directly in the Downloads folder, and with the
// system's error text when the ".part" file does not exist or a write fails.
Status save_append(const DownloadsFolder& downloads,
                   const std::optional<std::string>& x_path_header, bool body_is_raw,
                   std::span<const std::uint8_t> body);

// Moves the ".part" file into place without ever replacing an existing file:
// when `path` has been taken meanwhile, the next free name is used. Returns
// the path the file now has.
Result<std::string> save_finish(const DownloadsFolder& downloads, const std::string& path);

// Deletes the ".part" file of `path`, if any, and nothing else.
void save_abort(const DownloadsFolder& downloads, const std::string& path);

// The bridge handlers of the four commands above and of download_file. Each
// reads its own arguments (`fileName`, `path`, `url`; save_append the x-path
// header and the raw body) and answers the resulting path, or null.
Result<nlohmann::json> handle_save_begin(CommandCall& call);
Result<nlohmann::json> handle_save_append(CommandCall& call);
Result<nlohmann::json> handle_save_finish(CommandCall& call);
Result<nlohmann::json> handle_save_abort(CommandCall& call);
Result<nlohmann::json> handle_download_file(CommandCall& call);

}  // namespace vemtra
