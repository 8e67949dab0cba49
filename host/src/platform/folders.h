// Well-known folders of the signed-in user.
#pragma once

#include <filesystem>

#include "common/status.h"

namespace vemtra::platform {

// The user's Downloads folder as an absolute path; it may not exist yet.
// Linux: XDG_DOWNLOAD_DIR of $XDG_CONFIG_HOME/user-dirs.dirs (default
// ~/.config), else $HOME/Downloads. Fails when no home folder is known.
// Thread-safe.
Result<std::filesystem::path> downloads_folder();

}  // namespace vemtra::platform
