// Reading the XDG user-dirs file (user-dirs.dirs), as xdg-user-dir does.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vemtra::platform {

// The folder that `content` (a user-dirs.dirs file) assigns to `key` (for
// example "XDG_DOWNLOAD_DIR"): the last line of the form
//   KEY="$HOME/sub/dir"  or  KEY="/absolute/dir"
// wins; backslash escapes are honoured. Returns nullopt when no line gives
// an absolute or $HOME-relative value.
std::optional<std::filesystem::path> find_user_dir(std::string_view content, std::string_view key,
                                                   const std::filesystem::path& home);

}  // namespace vemtra::platform
