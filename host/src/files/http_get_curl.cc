/*
 * Implements http_get on libcurl's easy interface. Each call builds its own handle with the fixed
 * settings and runs one blocking transfer. Two static callbacks share a Get record on the stack.
 * on_header acts on the blank line that ends each header block: it aborts on a status of 400 or
 * above, and it asks on_success for a 2xx. on_body hands each piece to the caller. After the
 * transfer the result is picked in a fixed order: a failing status first, then a handler's stop,
 * then curl's own error.
 */
#include <curl/curl.h>

#include <array>
#include <memory>
#include <optional>
#include <string_view>

#include "common/version.h"
#include "files/http_get.h"

namespace vemtra {

namespace {

constexpr long kConnectTimeoutSeconds = 30;
constexpr long kMaxRedirects = 5;
constexpr long kCopyBufferBytes = 8L * 1024;
constexpr const char* kAllowedProtocols = "http,https";

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

CurlHandle make_curl() {
  // A function-local static runs curl_global_init once, and C++ makes that initialisation
  // thread-safe. If it failed, every later call gets no handle.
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
  // Only http and https are allowed, for the first URL and for every redirect target alike.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
  // Sets the receive buffer, which bounds each piece handed to on_body.
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, kCopyBufferBytes);
  static const std::string user_agent = std::string("vemtra/") + kVersion;
  curl_easy_setopt(c, CURLOPT_USERAGENT, user_agent.c_str());
  // Keeps curl from using signals, as several transfers may run on different threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  return curl;
}

// State shared by http_get and both callbacks. events is a reference, so a Get must not outlive
// the caller's HttpGetEvents.
struct Get {
  CURL* curl;
  const HttpGetEvents& events;
  std::optional<long> failing_status;
  bool stopped = false;

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) {
    auto* get = static_cast<Get*>(self);
    const std::string_view line(data, size * count);
    // The blank line ends one response's headers; with redirects there is
    // one block per hop, and only the last response's status counts.
    if (line == "\r\n" || line == "\n") {
      long status = 0;
      curl_easy_getinfo(get->curl, CURLINFO_RESPONSE_CODE, &status);
      // Returning fewer bytes than given aborts the transfer with a write error, which http_get
      // replaces with the status text.
      if (status >= 400) {
        get->failing_status = status;
        return 0;  // stops the transfer before any body is read
      }
      // A 3xx block is a hop that curl follows itself, so only a 2xx reports success, and
      // on_success may still refuse it.
      if (status >= 200 && status < 300 && !get->events.on_success()) {
        get->stopped = true;
        return 0;
      }
    }
    return size * count;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) {
    auto* get = static_cast<Get*>(self);
    const std::size_t length = size * count;
    // A short return aborts the transfer, and stopped lets http_get report it as the empty-text
    // failure.
    if (!get->events.on_body({reinterpret_cast<const std::uint8_t*>(data), length})) {
      get->stopped = true;
      return 0;
    }
    return length;
  }

  // Example: a request to A that is redirected to B, which answers 404, gives "B: status code 404
  // (redirected from A)".
  std::string status_failure_text(const std::string& url) const {
    const char* effective = nullptr;
    curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
    long redirects = 0;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_COUNT, &redirects);
    std::string text = std::string(effective != nullptr ? effective : url.c_str()) +
                       ": status code " + std::to_string(*failing_status);
    if (redirects > 0) text += " (redirected from " + url + ")";
    return text;
  }
};

}  // namespace

Status http_get(const std::string& url, const HttpGetEvents& events) {
  CurlHandle curl = make_curl();
  if (!curl) return Error{"the HTTP client could not be started"};
  // get lives in this frame for the whole perform, so the pointers passed as HEADERDATA and
  // WRITEDATA stay valid.
  Get get{curl.get(), events, std::nullopt};
  // Zeroed, so an empty first byte means curl wrote no detail.
  std::array<char, CURL_ERROR_SIZE> error_buffer{};
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error_buffer.data());
  curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, &Get::on_header);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &get);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &Get::on_body);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &get);

  const CURLcode code = curl_easy_perform(curl.get());
  // A failing status and a handler's stop both also leave an error code, so they are checked
  // before it.
  if (get.failing_status) return Error{get.status_failure_text(url)};
  if (get.stopped) return Error{""};
  if (code != CURLE_OK) {
    return Error{error_buffer[0] != '\0' ? std::string(error_buffer.data())
                                         : curl_easy_strerror(code)};
  }
  return {};
}

}  // namespace vemtra
