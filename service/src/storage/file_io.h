// The store's file operations beyond the shared POSIX module: appending one
// file to another, flushing, atomic replacement and small reads.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vemtra::service::storage {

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

}  // namespace vemtra::service::storage
