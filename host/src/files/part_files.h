// Files that are written under "<final>.part" and moved into place when
// complete. Two writers of one name never share a ".part", and a finished
// file never replaces one that exists: both are settled by the file system
// (an exclusive create, a rename that refuses to replace), not by a check
// that another process can race. Errors carry the system's text ("No such
// file or directory").
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "common/status.h"
#include "files/output_file.h"

namespace vemtra {

std::filesystem::path part_path_of(const std::filesystem::path& final_path);

// The path as the Client sees it: UTF-8, with bytes that are not UTF-8
// shown as U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The path a Client's text names (UTF-8 whatever the system's code page).
std::filesystem::path path_of_text(std::string_view utf8);

struct ClaimedPath {
  std::filesystem::path final_path;
  OutputFile part;  // open for writing, empty
};

// Chooses the first name of `safe_name`, "safe_name (1)", ... in `folder`
// for which neither the file nor its ".part" exists, and creates that
// ".part" exclusively; loses no race to another writer, it just moves on to
// the next name.
Result<ClaimedPath> claim_free_path(const std::filesystem::path& folder,
                                    std::string_view safe_name);

// Appends to the existing "<final>.part" of `final_path`; never creates it
// and never follows a symbolic link in its place. The file is closed again.
Status append_to_part(const std::filesystem::path& final_path, std::span<const std::uint8_t> bytes);

// Flushes "<final>.part" to the disk and renames it to `final_path`, or to
// the next free name when `final_path` exists by now. Returns the path the
// file has. On failure the ".part" stays where it was.
Result<std::filesystem::path> finish_part(const std::filesystem::path& final_path);

// Renames an already flushed "<final>.part" into place as finish_part does.
Result<std::filesystem::path> move_part_into_place(const std::filesystem::path& final_path);

// Deletes "<final>.part"; a missing file is not an error worth reporting.
void remove_part(const std::filesystem::path& final_path);

}  // namespace vemtra
