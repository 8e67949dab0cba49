#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "storage_key.h"

namespace vemtra::service::storage {
namespace {

constexpr std::size_t kCopyBlock = 1 << 20;
constexpr std::size_t kSmallFileMax = 64 * 1024;

}  // namespace

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

int FileHandle::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

ssize_t read_full(int fd, void* buf, std::size_t size) {
  auto* out = static_cast<char*>(buf);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, out + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

ssize_t pread_full(int fd, void* buf, std::size_t size, std::uint64_t offset) {
  auto* out = static_cast<char*>(buf);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

bool write_full(int fd, const void* buf, std::size_t size) {
  const auto* in = static_cast<const char*>(buf);
  while (size > 0) {
    const ssize_t n = ::write(fd, in, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    in += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool append_file(int target, int source) {
  for (;;) {
    const ssize_t n = ::copy_file_range(source, nullptr, target, nullptr, kCopyBlock * 64, 0);
    if (n > 0) continue;
    if (n == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
    return false;
  }
  // Filesystems without in-kernel copy: through a buffer, one block at a time.
  std::vector<char> buf(kCopyBlock);
  for (;;) {
    const ssize_t n = read_full(source, buf.data(), buf.size());
    if (n < 0) return false;
    if (n == 0) return true;
    if (!write_full(target, buf.data(), static_cast<std::size_t>(n))) return false;
  }
}

bool sync_to_disk(const std::filesystem::path& path) {
  FileHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  return fd && ::fsync(fd.get()) == 0;
}

std::optional<std::uint64_t> regular_file_size(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

bool write_file_atomically(const std::filesystem::path& path, const std::string& text) {
  const auto tmp = path.string() + ".tmp-" + random_id();
  {
    FileHandle fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd) return false;
    if (!write_full(fd.get(), text.data(), text.size())) {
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
  FileHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::string text(kSmallFileMax, '\0');
  const ssize_t n = read_full(fd.get(), text.data(), text.size());
  if (n < 0) return std::nullopt;
  text.resize(static_cast<std::size_t>(n));
  return text;
}

std::string error_text(int err) { return std::error_code(err, std::generic_category()).message(); }

}  // namespace vemtra::service::storage
