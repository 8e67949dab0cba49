// Thin POSIX file layer of the store: an owning descriptor and the loops
// that turn short reads and writes into whole ones.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vemtra::service::storage {

// Owns one file descriptor; closes it on destruction.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle();
  FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  int get() const { return fd_; }
  int release();
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Reads until `size` bytes or end of file; answers the count, or -1 (errno).
ssize_t read_full(int fd, void* buf, std::size_t size);

// Same as read_full at an absolute offset, without moving the file position.
ssize_t pread_full(int fd, void* buf, std::size_t size, std::uint64_t offset);

// Writes all `size` bytes; false on error (errno set).
bool write_full(int fd, const void* buf, std::size_t size);

// Appends the whole of `source` to `target` (opened for writing at its
// end), in the kernel where it can, else through a bounded buffer.
// false on error (errno set).
bool append_file(int target, int source);

// Flushes a file's or a folder's contents to the disk. false on error
// (errno set).
bool sync_to_disk(const std::filesystem::path& path);

// Size of a regular file; nullopt when it does not exist or is not a file.
std::optional<std::uint64_t> regular_file_size(const std::filesystem::path& path);

// Writes `text` to `path` through a temporary name and a rename, so readers
// see the old file or the whole new one. false on error (errno set).
bool write_file_atomically(const std::filesystem::path& path, const std::string& text);

// The whole of a small file; nullopt when it cannot be read.
std::optional<std::string> read_small_file(const std::filesystem::path& path);

// Text of errno `err` for messages.
std::string error_text(int err);

}  // namespace vemtra::service::storage
