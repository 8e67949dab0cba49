#include "files/part_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

#include "files/file_names.h"
#include "text/unicode_text.h"

namespace vemtra {

namespace {

namespace fs = std::filesystem;

constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask

bool name_exists(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// A name is taken while either the finished file or a save in progress
// holds it.
bool is_taken(const fs::path& folder, const std::string& name) {
  const fs::path candidate = folder / name;
  return name_exists(candidate) || name_exists(part_path_of(candidate));
}

// Renames `from` to `to` unless `to` exists; fails with EEXIST otherwise.
int rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without RENAME_NOREPLACE: a hard link fails on an existing
  // name just as well.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  if (errno != EPERM && errno != EOPNOTSUPP) return errno;
  // No hard links either (FAT-like file systems): the best left is to look
  // before renaming.
  if (name_exists(to)) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

Error errno_error(int error_number) { return Error{errno_text(error_number)}; }

fs::path part_path_of(const fs::path& final_path) {
  fs::path part = final_path;
  part += kPartSuffix;
  return part;
}

std::string path_text(const fs::path& path) { return text::to_valid_utf8(path.native()); }

Result<ClaimedPath> claim_free_path(const fs::path& folder, std::string_view safe_name) {
  for (;;) {
    const std::string name = free_file_name(
        safe_name, [&](const std::string& candidate) { return is_taken(folder, candidate); });
    fs::path final_path = folder / name;
    const int fd = ::open(part_path_of(final_path).c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kNewFileMode);
    if (fd >= 0) return ClaimedPath{std::move(final_path), UniqueFd(fd)};
    // Another writer created this ".part" since we looked: look again.
    if (errno != EEXIST) return errno_error(errno);
  }
}

Status append_to_part(const fs::path& final_path, std::span<const std::uint8_t> bytes) {
  UniqueFd fd(
      ::open(part_path_of(final_path).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) return errno_error(errno);
  if (const int error = write_all(fd.get(), bytes); error != 0) return errno_error(error);
  if (const int error = fd.close(); error != 0) return errno_error(error);
  return {};
}

Result<fs::path> finish_part(const fs::path& final_path) {
  UniqueFd fd(::open(part_path_of(final_path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) return errno_error(errno);
  if (::fsync(fd.get()) != 0) return errno_error(errno);
  if (const int error = fd.close(); error != 0) return errno_error(error);
  return move_part_into_place(final_path);
}

Result<fs::path> move_part_into_place(const fs::path& final_path) {
  const fs::path part = part_path_of(final_path);
  const fs::path folder = final_path.parent_path();
  const std::string name = final_path.filename().string();
  fs::path target = final_path;
  for (;;) {
    const int error_number = rename_no_replace(part, target);
    if (error_number == 0) return target;
    if (error_number != EEXIST) return errno_error(error_number);
    // Someone else's file appeared under the chosen name: never replace it.
    target = folder / free_file_name(name, [&](const std::string& candidate) {
               return is_taken(folder, candidate);
             });
  }
}

void remove_part(const fs::path& final_path) { ::unlink(part_path_of(final_path).c_str()); }

}  // namespace vemtra
