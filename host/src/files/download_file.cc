#include "files/download_file.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>

#include "files/file_names.h"
#include "files/http_get.h"
#include "files/part_files.h"

namespace vemtra {

namespace {

namespace fs = std::filesystem;

constexpr const char* kTooLarge = "download failed: the download is bigger than the file";

bool is_http_url(std::string_view url) {
  auto starts_with_nocase = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      const char c = url[i];
      const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      if (lower != prefix[i]) return false;
    }
    return true;
  };
  return starts_with_nocase("http://") || starts_with_nocase("https://");
}

// One transfer: the response body goes into a ".part" file that is claimed
// only once the final response has proved successful, so a failed request
// creates nothing.
class Transfer {
 public:
  Transfer(fs::path folder, std::string safe_name, std::uint64_t max_bytes)
      : folder_(std::move(folder)), safe_name_(std::move(safe_name)), max_bytes_(max_bytes) {}
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    if (claimed_) remove_part(claimed_->final_path);
  }

  // Runs the transfer and moves the file into place; returns its path.
  Result<std::string> run(const std::string& url) {
    // From the successful response on, a failure is a failure to save the
    // file, even before its first byte.
    HttpGetEvents events{[this] { return claimed_ || claim(); },
                         [this](std::span<const std::uint8_t> piece) {
                           if (!claimed_ && !claim()) return false;
                           // More than the clip declared: a lying or broken
                           // server must not fill the disk.
                           received_ += piece.size();
                           if (received_ > max_bytes_) {
                             too_large_ = true;
                             return false;
                           }
                           if (Status written = claimed_->part.write_all(piece); !written) {
                             save_error_ = written.error().message;
                             return false;
                           }
                           return true;
                         }};
    Status got = http_get(url, events);
    if (too_large_) return Error{kTooLarge};
    if (save_error_) return Error{"couldn't save the file: " + *save_error_};
    if (!got) {
      return Error{(claimed_ ? "couldn't save the file: " : "download failed: ") +
                   got.error().message};
    }
    if (!claimed_ && !claim()) return Error{"couldn't save the file: " + *save_error_};
    return finish();
  }

 private:
  bool claim() {
    Result<ClaimedPath> claimed = claim_free_path(folder_, safe_name_);
    if (!claimed) {
      save_error_ = claimed.error().message;
      return false;
    }
    claimed_ = std::move(*claimed);
    return true;
  }

  Result<std::string> finish() {
    if (Status flushed = claimed_->part.flush(); !flushed) {
      return Error{"couldn't save the file: " + flushed.error().message};
    }
    // Closed before the rename: Windows renames no file that is open.
    if (Status closed = claimed_->part.close(); !closed) {
      return Error{"couldn't save the file: " + closed.error().message};
    }
    Result<fs::path> moved = move_part_into_place(claimed_->final_path);
    if (!moved) return Error{"couldn't save the file: " + moved.error().message};
    claimed_.reset();
    return path_text(*moved);
  }

  fs::path folder_;
  std::string safe_name_;
  std::optional<ClaimedPath> claimed_;
  std::optional<std::string> save_error_;
  std::uint64_t max_bytes_;
  std::uint64_t received_ = 0;
  bool too_large_ = false;
};

}  // namespace

Result<std::string> download_file(const DownloadsFolder& downloads, const std::string& url,
                                  const std::string& file_name, std::uint64_t max_bytes) {
  if (!is_http_url(url)) return Error{"download failed: only http and https URLs are fetched"};
  Result<fs::path> folder = downloads();
  if (!folder) return Error{"couldn't find the Downloads folder: " + folder.error().message};
  std::error_code error;
  fs::create_directories(*folder, error);
  if (error) return Error{error.message()};

  Transfer transfer(*folder, safe_file_name(file_name), max_bytes);
  return transfer.run(url);
}

}  // namespace vemtra
