// How the file-writing code finds the Downloads folder: passed in, so that
// the desktop's lookup stays in the platform layer and tests name a folder.
#pragma once

#include <filesystem>
#include <functional>

#include "common/status.h"

namespace vemtra {

// Answers the folder, or the lookup's error text. Thread-safe.
using DownloadsFolder = std::function<Result<std::filesystem::path>()>;

}  // namespace vemtra
