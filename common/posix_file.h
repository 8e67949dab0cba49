// POSIX file helpers shared by the host and the service: an owned file
// descriptor, loops that read or write everything despite short transfers
// and interruptions, the system's text for an errno value, and lower-case
// hex. Failures are errno values (0 is success), so that each part wraps
// them in its own error type.
#pragma once

#include <errno.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <system_error>
#include <utility>

namespace vemtra {

// The system's text for `error_number`, e.g. "No such file or directory".
inline std::string errno_text(int error_number) {
  return std::generic_category().message(error_number);
}

// An owned file descriptor, closed on destruction. Not copyable.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      (void)close();
      fd_ = other.release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { (void)close(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  // Closes now. Returns 0, or the errno close() reported. Linux releases the
  // descriptor even when close() reports EINTR, so that is never retried and
  // counts as closed.
  int close() {
    if (fd_ < 0) return 0;
    const int result = ::close(release());
    return result != 0 && errno != EINTR ? errno : 0;
  }

 private:
  int fd_ = -1;
};

// Writes all of `bytes`, retrying interrupted and short writes. Returns 0 or
// the errno of the failing write.
inline int write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return 0;
}

namespace posix_file_internal {

// Calls `read_some(at, count, done)` until `size` bytes or the end of the
// file, retrying interrupted and short reads.
template <typename ReadSome>
ssize_t read_until_full(void* buf, std::size_t size, ReadSome read_some) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = read_some(static_cast<char*>(buf) + done, size - done, done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace posix_file_internal

// Reads until `size` bytes or the end of the file, retrying interrupted and
// short reads. Returns the count read (less than `size` only at the end), or
// -1 with errno set.
inline ssize_t read_full(int fd, void* buf, std::size_t size) {
  return posix_file_internal::read_until_full(
      buf, size, [fd](char* at, std::size_t count, std::size_t) { return ::read(fd, at, count); });
}

// read_full at an absolute offset, without moving the file position.
inline ssize_t pread_full(int fd, void* buf, std::size_t size, std::uint64_t offset) {
  return posix_file_internal::read_until_full(
      buf, size, [fd, offset](char* at, std::size_t count, std::size_t done) {
        return ::pread(fd, at, count, static_cast<off_t>(offset + done));
      });
}

// Lower-case hex of `bytes`, two digits a byte.
inline std::string encode_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

}  // namespace vemtra
