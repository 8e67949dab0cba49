// Portable stand-in: a Downloads folder under $HOME, or under the temporary
// folder when there is no home.
#include <cstdlib>

#include "platform/folders.h"

namespace vemtra::platform {

Result<std::filesystem::path> downloads_folder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::filesystem::path(home) / "Downloads";
  std::error_code error;
  std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  if (error) return Error{error.message()};
  return temp / "Downloads";
}

}  // namespace vemtra::platform
