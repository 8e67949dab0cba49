/*
 * Saves go through a "<name>.part" file beside the final name. claim_free_path picks a name that
 * neither a finished file nor a ".part" holds. It then creates that name's ".part" exclusively,
 * and looks again whenever another writer wins. append_to_part reopens the ".part" for each batch
 * of bytes. finish_part flushes and closes it, then moves it to the final name without replacing
 * anything, numbering the name anew on a collision. path_text and path_of_text convert between
 * UTF-8 text and native paths.
 */
#include "files/part_files.h"

#include <utility>

#include "files/file_names.h"
#include "text/unicode_text.h"

namespace vemtra {

namespace {

namespace fs = std::filesystem;

// A name is taken while either the finished file or a save in progress
// holds it.
bool is_taken(const fs::path& folder, const std::string& name) {
  const fs::path candidate = folder / path_of_text(name);
  return name_exists(candidate) || name_exists(part_path_of(candidate));
}

}  // namespace

fs::path part_path_of(const fs::path& final_path) {
  fs::path part = final_path;
  // The suffix goes after the whole name, so "a.pdf" becomes "a.pdf.part" and the extension stays.
  part += kPartSuffix;
  return part;
}

std::string path_text(const fs::path& path) {
  const fs::path::string_type& native = path.native();
  // On systems with one-byte path characters, the native bytes are read as UTF-8, with invalid
  // sequences made valid.
  if constexpr (sizeof(fs::path::value_type) == 1) {
    return text::to_valid_utf8({reinterpret_cast<const char*>(native.data()), native.size()});
  } else {
    // Windows names are UTF-16 and may hold unpaired surrogates.
    const std::u16string_view units(reinterpret_cast<const char16_t*>(native.data()),
                                    native.size());
    return *text::from_utf16(units, true);
  }
}

fs::path path_of_text(std::string_view utf8) {
  // The char8_t view makes fs::path read the bytes as UTF-8, whatever the system's narrow
  // encoding.
  return fs::path(std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

Result<ClaimedPath> claim_free_path(const fs::path& folder, std::string_view safe_name) {
  for (;;) {
    // free_file_name only looks at names. The exclusive create below is what reserves the name.
    const std::string name = free_file_name(
        safe_name, [&](const std::string& candidate) { return is_taken(folder, candidate); });
    fs::path final_path = folder / path_of_text(name);
    Expected<OutputFile, FileError> part = create_new_file(part_path_of(final_path));
    if (part) return ClaimedPath{std::move(final_path), std::move(*part)};
    // Another writer created this ".part" since we looked: look again.
    if (!part.error().name_taken) return Error{part.error().message};
  }
}

Status append_to_part(const fs::path& final_path, std::span<const std::uint8_t> bytes) {
  // The file is opened and closed for each batch, so no descriptor is held between calls, and
  // every batch lands at the end.
  Result<OutputFile> part = open_existing_file(part_path_of(final_path));
  if (!part) return part.error();
  if (Status written = part->write_all(bytes); !written) return written;
  // The close's status is returned, so a write lost at close is reported.
  return part->close();
}

Result<fs::path> finish_part(const fs::path& final_path) {
  Result<OutputFile> part = open_existing_file(part_path_of(final_path));
  if (!part) return part.error();
  // Flushed and closed first, so the data is on disk when the file takes its final name.
  if (Status flushed = part->flush(); !flushed) return flushed.error();
  if (Status closed = part->close(); !closed) return closed.error();
  return move_part_into_place(final_path);
}

Result<fs::path> move_part_into_place(const fs::path& final_path) {
  const fs::path part = part_path_of(final_path);
  const fs::path folder = final_path.parent_path();
  // Kept as text so a collision can be numbered, for example "a.pdf" becomes "a (1).pdf".
  const std::string name = path_text(final_path.filename());
  fs::path target = final_path;
  for (;;) {
    Expected<void, FileError> renamed = rename_no_replace(part, target);
    // The name that was actually used is returned, which may differ from final_path.
    if (renamed) return target;
    if (!renamed.error().name_taken) return Error{renamed.error().message};
    // Someone else's file appeared under the chosen name: never replace it.
    target = folder / path_of_text(free_file_name(name, [&](const std::string& candidate) {
               return is_taken(folder, candidate);
             }));
  }
}

void remove_part(const fs::path& final_path) { remove_file(part_path_of(final_path)); }

}  // namespace vemtra
