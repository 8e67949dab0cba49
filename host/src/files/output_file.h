// The few file operations that ".part" files need, one implementation per
// system (output_file_posix.cc, output_file_windows.cc). Failures carry the
// system's own text ("No such file or directory", "The system cannot find
// the file specified.").
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "common/expected.h"
#include "common/status.h"

namespace vemtra {

// A failed create or rename: whether the name was already taken, and the
// system's text either way.
struct FileError {
  bool name_taken = false;
  std::string message;
};

// An open file that is written from its end. Closed on destruction, which
// drops any error: call close() where a lost write matters. Not copyable;
// one thread at a time.
class OutputFile {
 public:
  OutputFile();
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  bool is_open() const;
  // Writes all of `bytes`, retrying short and interrupted writes.
  Status write_all(std::span<const std::uint8_t> bytes);
  // Pushes what was written to the disk.
  Status flush();
  // Closes now; a second call does nothing.
  Status close();

  // The system's handle; only the implementations know its inside.
  struct Handle;
  explicit OutputFile(std::unique_ptr<Handle> handle);

 private:
  std::unique_ptr<Handle> handle_;
};

// Creates `path` empty for writing; fails with name_taken when any file,
// folder or link of that name exists (decided by the file system in one
// step, not by a check another process could race).
Expected<OutputFile, FileError> create_new_file(const std::filesystem::path& path);

// Opens an existing regular file for appending. Never creates one and never
// follows a symbolic link in its place.
Result<OutputFile> open_existing_file(const std::filesystem::path& path);

// Whether anything of that name exists (a dangling link counts).
bool name_exists(const std::filesystem::path& path);

// Renames `from` to `to` unless `to` exists; fails with name_taken then.
Expected<void, FileError> rename_no_replace(const std::filesystem::path& from,
                                            const std::filesystem::path& to);

// Deletes a file; whether that works is not reported.
void remove_file(const std::filesystem::path& path);

}  // namespace vemtra
