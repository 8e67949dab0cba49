// Helpers of the storage tests.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace vemtra::service::storage {

inline constexpr std::uint64_t kMiB = 1 << 20;

// `size` pseudo-random bytes drawn from `seed`, so that a shifted or
// misplaced block never compares equal to the original.
inline std::string pattern_bytes(std::size_t size, unsigned seed) {
  std::string out(size, '\0');
  std::mt19937 gen(seed);
  for (auto& c : out) c = static_cast<char>(gen());
  return out;
}

// A fresh temporary folder for one test, removed with everything in it.
class TestDir {
 public:
  TestDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vemtra-storage-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TestDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TestDir(const TestDir&) = delete;
  TestDir& operator=(const TestDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace vemtra::service::storage
