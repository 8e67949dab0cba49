#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/folders.h"
#include "platform/linux/xdg_user_dirs.h"

namespace vemtra::platform {

namespace {

namespace fs = std::filesystem;

std::optional<fs::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return fs::path(value);
}

std::optional<fs::path> home_folder() {
  if (auto home = absolute_env("HOME")) return home;
  // getpwuid_r: this may run on a download worker and the UI thread at once.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    return std::nullopt;
  }
  return fs::path(found->pw_dir);
}

// "/a/b/" and "/a/./b" both become "/a/b", so that a path built from the
// folder compares equal to it piece by piece.
fs::path clean(const fs::path& path) {
  fs::path normal = path.lexically_normal();
  if (!normal.has_filename() && normal != normal.root_path()) normal = normal.parent_path();
  return normal;
}

}  // namespace

Result<fs::path> downloads_folder() {
  const std::optional<fs::path> home = home_folder();
  if (!home) return Error{"no home folder is known for this user"};
  const fs::path config = absolute_env("XDG_CONFIG_HOME").value_or(*home / ".config");

  std::ifstream file(config / "user-dirs.dirs");
  if (file) {
    std::ostringstream content;
    content << file.rdbuf();
    if (auto dir = find_user_dir(content.str(), "XDG_DOWNLOAD_DIR", *home)) {
      return clean(*dir);
    }
  }
  return clean(*home / "Downloads");
}

}  // namespace vemtra::platform
