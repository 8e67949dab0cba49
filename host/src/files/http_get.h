// One HTTP GET with the settings download_file promises: at most 5
// redirects followed, TLS verified, 30 s to connect, no limit on reading the
// body, a final status of 400 or above a failure, the body handed over in
// pieces of at most 8 KiB. One implementation per system: libcurl
// (http_get_curl.cc) or WinHTTP (http_get_winhttp.cc).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "common/status.h"

namespace vemtra {

// Called on the calling thread, in order. Either returns false to stop the
// transfer.
struct HttpGetEvents {
  // The final response succeeded; its body follows (possibly empty).
  std::function<bool()> on_success;
  std::function<bool(std::span<const std::uint8_t> piece)> on_body;
};

// Blocking; several may run at once on different threads. Succeeds when the
// whole body was handed over. Fails with the client's description: for a
// failing status "<url>: status code <n>", followed by " (redirected from
// <url>)" when a redirect was followed; an empty text when a handler stopped
// the transfer.
// REQUIRES: url starts with http:// or https://
Status http_get(const std::string& url, const HttpGetEvents& events);

}  // namespace vemtra
