/*
 * Implements OutputFile and the file helpers on POSIX descriptors. An OutputFile's Handle owns a
 * UniqueFd. The create and open functions each open a descriptor and wrap it, and write_all, flush
 * and close act on that descriptor. Failures become errno text, and a failed create or rename also
 * records whether the cause was EEXIST. rename_no_replace falls back step by step: first an atomic
 * no-replace rename, then a hard link, then a look followed by a rename.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/posix_file.h"
#include "files/output_file.h"

namespace vemtra {

namespace fs = std::filesystem;

namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask

Error errno_error(int error_number) { return Error{errno_text(error_number)}; }

FileError file_error(int error_number) {
  // Only EEXIST marks a taken name. The callers in part_files retry on it and give up on anything
  // else.
  return FileError{error_number == EEXIST, errno_text(error_number)};
}

}  // namespace

struct OutputFile::Handle {
  UniqueFd fd;
};

OutputFile::OutputFile() = default;
OutputFile::OutputFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
OutputFile::OutputFile(OutputFile&& other) noexcept = default;
OutputFile& OutputFile::operator=(OutputFile&& other) noexcept = default;
OutputFile::~OutputFile() = default;

bool OutputFile::is_open() const { return handle_ && handle_->fd.valid(); }

Status OutputFile::write_all(std::span<const std::uint8_t> bytes) {
  // A default-built or moved-from file has no handle and fails with EBADF's text.
  if (!is_open()) return errno_error(EBADF);
  if (const int error = vemtra::write_all(handle_->fd.get(), bytes); error != 0) {
    return errno_error(error);
  }
  return {};
}

Status OutputFile::flush() {
  if (!is_open()) return errno_error(EBADF);
  // fsync pushes the data to disk, which finish_part needs before it renames the file.
  if (::fsync(handle_->fd.get()) != 0) return errno_error(errno);
  return {};
}

Status OutputFile::close() {
  // With no handle there is nothing to close, so this succeeds.
  if (!handle_) return {};
  if (const int error = handle_->fd.close(); error != 0) return errno_error(error);
  return {};
}

Expected<OutputFile, FileError> create_new_file(const fs::path& path) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kNewFileMode);
  if (fd < 0) return file_error(errno);
  return OutputFile(std::make_unique<OutputFile::Handle>(OutputFile::Handle{UniqueFd(fd)}));
}

Result<OutputFile> open_existing_file(const fs::path& path) {
  // Without O_CREAT a missing file fails. O_APPEND puts every write at the end, and O_NOFOLLOW
  // refuses a symbolic link at the name.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno_error(errno);
  return OutputFile(std::make_unique<OutputFile::Handle>(OutputFile::Handle{UniqueFd(fd)}));
}

bool name_exists(const fs::path& path) {
  struct stat info {};
  // lstat looks at the name itself, so a dangling link still counts.
  return ::lstat(path.c_str(), &info) == 0;
}

Expected<void, FileError> rename_no_replace(const fs::path& from, const fs::path& to) {
  // RENAME_NOREPLACE checks and renames in one step. EINVAL or ENOSYS means it is unsupported, and
  // the code falls through to the next method.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return file_error(errno);
  // File systems without RENAME_NOREPLACE: a hard link fails on an existing
  // name just as well.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    // The link made the file reachable under both names, and dropping the old one completes the
    // move.
    return {};
  }
  // EPERM or EOPNOTSUPP means there are no hard links here. Any other error, EEXIST included, is
  // final.
  if (errno != EPERM && errno != EOPNOTSUPP) return file_error(errno);
  // No hard links either (FAT-like file systems): the best left is to look
  // before renaming.
  if (name_exists(to)) return file_error(EEXIST);
  if (::rename(from.c_str(), to.c_str()) != 0) return file_error(errno);
  return {};
}

void remove_file(const fs::path& path) { ::unlink(path.c_str()); }

}  // namespace vemtra
