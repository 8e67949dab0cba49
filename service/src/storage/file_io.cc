/*
 * Low-level file steps that the store combines into durable publishing: copying what remains of
 * one descriptor onto another, fsyncing by path, replacing a file through a uniquely named
 * temporary file and a rename, and bounded reads of sizes and short texts. Failures come back as
 * false or nullopt.
 */
#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "common/posix_file.h"
#include "storage_key.h"

namespace vemtra::service::storage {
namespace {

constexpr std::size_t kCopyBlock = 1 << 20;
constexpr std::size_t kSmallFileMax = std::size_t{64} * 1024;

}  // namespace

bool append_file(int target, int source) {
  for (;;) {
    // Each call moves up to 64 MiB (kCopyBlock times 64) at both files' own offsets. A positive
    // count loops, and zero means the source is exhausted.
    const ssize_t n = ::copy_file_range(source, nullptr, target, nullptr, kCopyBlock * 64, 0);
    if (n > 0) continue;
    if (n == 0) return true;
    if (errno == EINTR) continue;
    // These errors mean the kernel cannot copy between these files, so the buffered loop below
    // carries on from the offsets already reached.
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
    return false;
  }
  // Filesystems without in-kernel copy: through a buffer, one block at a time.
  std::vector<std::uint8_t> buf(kCopyBlock);
  for (;;) {
    const ssize_t n = read_full(source, buf.data(), buf.size());
    if (n < 0) return false;
    if (n == 0) return true;
    if (write_all(target, {buf.data(), static_cast<std::size_t>(n)}) != 0) return false;
  }
}

bool sync_to_disk(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  return fd.valid() && ::fsync(fd.get()) == 0;
}

std::optional<std::uint64_t> regular_file_size(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

bool write_file_atomically(const std::filesystem::path& path, const std::string& text) {
  const auto tmp = path.string() + ".tmp-" + random_id();
  {
    UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.valid()) return false;
    if (write_all(fd.get(), {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}) !=
        0) {
      // errno is saved across unlink so the caller sees the write's error, not the cleanup's.
      const int err = errno;
      ::unlink(tmp.c_str());
      errno = err;
      return false;
    }
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    errno = err;
    return false;
  }
  return true;
}

std::optional<std::string> read_small_file(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  // Reads at most kSmallFileMax (64 KiB), then shrinks the string to the count actually read.
  std::string text(kSmallFileMax, '\0');
  const ssize_t n = read_full(fd.get(), text.data(), text.size());
  if (n < 0) return std::nullopt;
  text.resize(static_cast<std::size_t>(n));
  return text;
}

}  // namespace vemtra::service::storage
