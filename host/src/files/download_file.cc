#include "files/download_file.h"

#include <curl/curl.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>

#include "common/version.h"
#include "files/file_names.h"
#include "files/part_files.h"

namespace vemtra {

namespace {

namespace fs = std::filesystem;

constexpr long kConnectTimeoutSeconds = 30;
constexpr long kMaxRedirects = 5;
constexpr long kCopyBufferBytes = 8 * 1024;
constexpr const char* kAllowedProtocols = "http,https";
constexpr const char* kTooLarge = "download failed: the download is bigger than the file";

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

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
  Transfer(CURL* curl, fs::path folder, std::string safe_name, std::uint64_t max_bytes)
      : curl_(curl),
        folder_(std::move(folder)),
        safe_name_(std::move(safe_name)),
        max_bytes_(max_bytes) {}
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    if (claimed_) remove_part(claimed_->final_path);
  }

  // Runs the transfer and moves the file into place; returns its path.
  Result<std::string> run(const std::string& url) {
    std::array<char, CURL_ERROR_SIZE> error_buffer{};
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error_buffer.data());
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, this);

    const CURLcode code = curl_easy_perform(curl_);
    if (failing_status_) return Error{"download failed: " + status_failure_text(url)};
    if (too_large_) return Error{kTooLarge};
    if (save_error_) return Error{"couldn't save the file: " + *save_error_};
    if (code != CURLE_OK) {
      const std::string detail =
          error_buffer[0] != '\0' ? std::string(error_buffer.data()) : curl_easy_strerror(code);
      if (claimed_) return Error{"couldn't save the file: " + detail};
      return Error{"download failed: " + detail};
    }
    // A successful response with an empty body never reached on_body.
    if (!claimed_ && !claim()) return Error{"couldn't save the file: " + *save_error_};
    return finish();
  }

 private:
  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    const std::string_view line(data, size * count);
    // The blank line ends one response's headers; with redirects there is
    // one block per hop, and only the last response's status counts.
    if (line == "\r\n" || line == "\n") {
      long status = 0;
      curl_easy_getinfo(transfer->curl_, CURLINFO_RESPONSE_CODE, &status);
      if (status >= 400) {
        transfer->failing_status_ = status;
        return 0;  // stops the transfer before any body is read
      }
      curl_off_t declared = -1;
      curl_easy_getinfo(transfer->curl_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
      if (status >= 200 && status < 300 && declared > 0 &&
          static_cast<std::uint64_t>(declared) > transfer->max_bytes_) {
        transfer->too_large_ = true;
        return 0;
      }
      // A successful response's body follows: from here on a failure is a
      // failure to save the file, even before its first byte.
      if (status >= 200 && status < 300 && !transfer->claimed_ && !transfer->claim()) return 0;
    }
    return size * count;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    const std::size_t length = size * count;
    // Whatever the headers said: a body longer than the file is not the file.
    transfer->received_ += length;
    if (transfer->received_ > transfer->max_bytes_) {
      transfer->too_large_ = true;
      return 0;
    }
    if (!transfer->claimed_ && !transfer->claim()) return 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    if (const int error = write_all(transfer->claimed_->part.get(), {bytes, length}); error != 0) {
      transfer->save_error_ = errno_text(error);
      return 0;
    }
    return length;
  }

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
    if (::fsync(claimed_->part.get()) != 0) {
      return Error{"couldn't save the file: " + errno_text(errno)};
    }
    Result<fs::path> moved = move_part_into_place(claimed_->final_path);
    if (!moved) return Error{"couldn't save the file: " + moved.error().message};
    // The ".part" name is gone now; closing can no longer lose data that
    // fsync has not already reported.
    (void)claimed_->part.close();
    claimed_.reset();
    return path_text(*moved);
  }

  std::string status_failure_text(const std::string& url) const {
    const char* effective = nullptr;
    curl_easy_getinfo(curl_, CURLINFO_EFFECTIVE_URL, &effective);
    long redirects = 0;
    curl_easy_getinfo(curl_, CURLINFO_REDIRECT_COUNT, &redirects);
    std::string text = std::string(effective != nullptr ? effective : url.c_str()) +
                       ": status code " + std::to_string(*failing_status_);
    if (redirects > 0) text += " (redirected from " + url + ")";
    return text;
  }

  CURL* curl_;
  fs::path folder_;
  std::string safe_name_;
  std::uint64_t max_bytes_;
  std::uint64_t received_ = 0;
  bool too_large_ = false;
  std::optional<ClaimedPath> claimed_;
  std::optional<long> failing_status_;
  std::optional<std::string> save_error_;
};

CurlHandle make_curl() {
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!initialised) return nullptr;
  CurlHandle curl(curl_easy_init());
  if (!curl) return nullptr;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, kCopyBufferBytes);
  static const std::string user_agent = std::string("vemtra/") + kVersion;
  curl_easy_setopt(c, CURLOPT_USERAGENT, user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  return curl;
}

}  // namespace

Result<std::string> download_file(const DownloadsFolder& downloads, const std::string& url,
                                  const std::string& file_name, std::uint64_t max_bytes) {
  if (!is_http_url(url)) return Error{"download failed: only http and https URLs are fetched"};
  Result<fs::path> folder = downloads();
  if (!folder) return Error{"couldn't find the Downloads folder: " + folder.error().message};
  std::error_code error;
  fs::create_directories(*folder, error);
  if (error) return Error{error.message()};

  CurlHandle curl = make_curl();
  if (!curl) return Error{"download failed: the HTTP client could not be started"};
  Transfer transfer(curl.get(), *folder, safe_file_name(file_name), max_bytes);
  return transfer.run(url);
}

}  // namespace vemtra
