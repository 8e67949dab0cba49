/*
 * Implements the four streaming save commands and the download_file handler over a Downloads
 * folder lookup. save_begin claims a fresh final path and its empty ".part" file, then hands the
 * final path back to the page. save_append, save_finish and save_abort receive that path on each
 * later call and first pass it through file_in_downloads. A path that does not name a file
 * directly in the folder is therefore refused before any file is touched. The handlers read their
 * arguments, stop on an argument error, and turn each result into the bridge answer.
 */
#include "commands/save_commands.h"

#include <filesystem>
#include <system_error>

#include "files/download_file.h"
#include "files/file_names.h"
#include "files/part_files.h"
#include "files/x_path.h"

namespace vemtra {

namespace {

namespace fs = std::filesystem;

// The save commands take a path from the page. Only a file directly in the
// Downloads folder is ever touched, whatever path the page sends.
Result<fs::path> file_in_downloads(const DownloadsFolder& downloads, const std::string& path_text) {
  // The folder is looked up on every call, and a lookup failure is passed on unchanged.
  Result<fs::path> folder = downloads();
  if (!folder) return folder.error();
  const fs::path path = path_of_text(path_text);
  const fs::path name = path.filename();
  // The check is lexical. "<downloads>/../x" has the parent "<downloads>/.." and is refused.
  // Relative paths, "<downloads>/sub/x", the folder itself (whose parent is one level up) and a
  // final ".." or "." are refused too.
  if (!path.is_absolute() || path.parent_path() != *folder || name.empty() || name == "." ||
      name == "..") {
    return Error{"not a file in the Downloads folder: " + path_text};
  }
  return path;
}

}  // namespace

Result<std::string> save_begin(const DownloadsFolder& downloads, const std::string& file_name) {
  Result<fs::path> folder = downloads();
  if (!folder) return folder.error();
  std::error_code error;
  // Creating the folder first lets the first save work even when the Downloads folder does not
  // exist yet.
  fs::create_directories(*folder, error);
  if (error) return Error{error.message()};
  Result<ClaimedPath> claimed = claim_free_path(*folder, safe_file_name(file_name));
  if (!claimed) return claimed.error();
  // The part file only has to exist for later appends. If closing it fails, the part of the
  // claimed path is removed before the error is returned, so no empty part is left behind.
  if (Status closed = claimed->part.close(); !closed) {
    remove_part(claimed->final_path);
    return closed.error();
  }
  return path_text(claimed->final_path);
}

Status save_append(const DownloadsFolder& downloads,
                   const std::optional<std::string>& x_path_header, bool body_is_raw,
                   std::span<const std::uint8_t> body) {
  // The order of checks decides which error a bad call gets: the header first, then the body kind,
  // then the path.
  Result<std::string> path = decode_x_path_header(x_path_header);
  if (!path) return path.error();
  if (!body_is_raw) return Error{"expected raw bytes"};
  Result<fs::path> file = file_in_downloads(downloads, *path);
  if (!file) return file.error();
  return append_to_part(*file, body);
}

Result<std::string> save_finish(const DownloadsFolder& downloads, const std::string& path) {
  Result<fs::path> file = file_in_downloads(downloads, path);
  if (!file) return file.error();
  Result<fs::path> finished = finish_part(*file);
  if (!finished) return finished.error();
  return path_text(*finished);
}

void save_abort(const DownloadsFolder& downloads, const std::string& path) {
  // A refused path is ignored without any error, since abort has nothing to report.
  if (Result<fs::path> file = file_in_downloads(downloads, path); file) remove_part(*file);
}

Result<nlohmann::json> handle_save_begin(CommandCall& call) {
  const std::string file_name = call.args.text("fileName");
  if (auto error = argument_error(call)) return *error;
  return answer(save_begin(call.services.downloads_folder, file_name));
}

Result<nlohmann::json> handle_save_append(CommandCall& call) {
  // The body carries raw bytes rather than arguments, so there is no argument_error to check.
  return answer(save_append(call.services.downloads_folder, call.input.header("x-path"),
                            call.input.body_is_raw(), call.input.body));
}

Result<nlohmann::json> handle_save_finish(CommandCall& call) {
  const std::string path = call.args.text("path");
  if (auto error = argument_error(call)) return *error;
  return answer(save_finish(call.services.downloads_folder, path));
}

Result<nlohmann::json> handle_save_abort(CommandCall& call) {
  const std::string path = call.args.text("path");
  if (auto error = argument_error(call)) return *error;
  save_abort(call.services.downloads_folder, path);
  // Abort answers null whether or not a part existed.
  return nlohmann::json(nullptr);
}

Result<nlohmann::json> handle_download_file(CommandCall& call) {
  const std::string url = call.args.text("url");
  const std::string file_name = call.args.text("fileName");
  // All three arguments are read before argument_error is checked once for all of them.
  const std::uint64_t size = call.args.whole_number("size");
  if (auto error = argument_error(call)) return *error;
  return answer(download_file(call.services.downloads_folder, url, file_name, size));
}

}  // namespace vemtra
