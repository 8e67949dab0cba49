// Test fixtures for the file-writing code: a throw-away home folder for the
// duration of a test, so that the Downloads folder the code finds is an
// empty temporary one.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <span>
#include <string>

namespace vemtra::testing {

inline std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

class TempHome {
 public:
  TempHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vemtra-home.XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    save("HOME", old_home_);
    save("XDG_CONFIG_HOME", old_config_);
    ::setenv("HOME", root_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  ~TempHome() {
    restore("HOME", old_home_);
    restore("XDG_CONFIG_HOME", old_config_);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  const std::filesystem::path& root() const { return root_; }
  // Where the code under test must put files: $HOME/Downloads, as no
  // user-dirs.dirs exists.
  std::filesystem::path downloads() const { return root_ / "Downloads"; }

  // Names of the files in the Downloads folder.
  std::set<std::string> download_names() const {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(downloads(), error)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  static std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

 private:
  static void save(const char* name, std::optional<std::string>& slot) {
    if (const char* value = std::getenv(name)) slot = value;
  }
  static void restore(const char* name, const std::optional<std::string>& slot) {
    if (slot) {
      ::setenv(name, slot->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }

  std::filesystem::path root_;
  std::optional<std::string> old_home_;
  std::optional<std::string> old_config_;
};

}  // namespace vemtra::testing
