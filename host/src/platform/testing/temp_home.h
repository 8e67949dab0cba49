// Test fixtures for the file-writing code: a throw-away home folder for the
// duration of a test, so that the Downloads folder the code finds is an
// empty temporary one.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <system_error>

namespace vemtra::testing {

inline std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The system's text for a file that does not exist (Windows and Wine word
// ERROR_FILE_NOT_FOUND differently).
inline std::string missing_file_text() {
#ifdef _WIN32
  constexpr int kErrorFileNotFound = 2;
  return std::system_category().message(kErrorFileNotFound);
#else
  return "No such file or directory";
#endif
}

class TempHome {
 public:
  TempHome() {
    std::random_device random;
    std::error_code error;
    do {
      root_ = std::filesystem::temp_directory_path() / ("vemtra-home." + std::to_string(random()));
    } while (!std::filesystem::create_directory(root_, error) && !error);
    save("HOME", old_home_);
    save("XDG_CONFIG_HOME", old_config_);
    set_env("HOME", root_.string());
    set_env("XDG_CONFIG_HOME", (root_ / "config").string());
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
      set_env(name, *slot);
    } else {
      unset_env(name);
    }
  }
#ifdef _WIN32
  static void set_env(const char* name, const std::string& value) {
    _putenv_s(name, value.c_str());
  }
  static void unset_env(const char* name) { _putenv_s(name, ""); }
#else
  static void set_env(const char* name, const std::string& value) {
    ::setenv(name, value.c_str(), 1);
  }
  static void unset_env(const char* name) { ::unsetenv(name); }
#endif

  std::filesystem::path root_;
  std::optional<std::string> old_home_;
  std::optional<std::string> old_config_;
};

}  // namespace vemtra::testing
