// download_file's GET on WinHTTP: the system's proxy settings, certificate
// checks and TLS.
#include <windows.h>
// After windows.h:
#include <winhttp.h>

#include <array>
#include <cwchar>
#include <memory>
#include <optional>
#include <system_error>

#include "common/version.h"
#include "files/http_get.h"
#include "platform/windows/win_text.h"

namespace vemtra {

namespace {

namespace windows = platform::windows;

// These are the resolve and connect timeouts.
constexpr int kConnectTimeoutMs = 30'000;
constexpr int kNoTimeout = 0;
constexpr DWORD kMaxRedirects = 5;
constexpr DWORD kCopyBufferBytes = 8 * 1024;

// Session, connection and request handles are all HINTERNET, and all are closed the same way.
struct InternetDeleter {
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, InternetDeleter>;

// WinHTTP's own errors (12xxx) have their texts in winhttp.dll.
Error last_error() {
  return Error{windows::error_text(GetLastError(), GetModuleHandleW(L"winhttp.dll"))};
}

// The URL the final response came from.
std::string effective_url(HINTERNET request, const std::string& fallback) {
  DWORD size = 0;
  // This first query, made without a buffer, only reports the needed size in bytes.
  WinHttpQueryOption(request, WINHTTP_OPTION_URL, nullptr, &size);
  if (size == 0) return fallback;
  // size counts bytes, so it is divided into wide characters.
  std::wstring url(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryOption(request, WINHTTP_OPTION_URL, url.data(), &size)) return fallback;
  url.resize(size / sizeof(wchar_t));
  while (!url.empty() && url.back() == L'\0') url.pop_back();
  return windows::narrow(url);
}

}  // namespace

Status http_get(const std::string& url, const HttpGetEvents& events) {
  // Built once for the whole process.
  static const std::wstring user_agent = windows::widen(std::string("vemtra/") + kVersion);
  Internet session(WinHttpOpen(user_agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                               WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  // Older systems lack the automatic proxy type: the registry's settings.
  if (!session) {
    session.reset(WinHttpOpen(user_agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                              WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  }
  if (!session) return last_error();
  // Resolve and connect get 30 s each. Send and receive get 0, which WinHTTP reads as no limit, so
  // a slow body is never cut off.
  WinHttpSetTimeouts(session.get(), kConnectTimeoutMs, kConnectTimeoutMs, kNoTimeout, kNoTimeout);

  std::wstring wide_url = windows::widen(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // A length of -1 with a null pointer asks WinHttpCrackUrl to point into wide_url instead of
  // copying into a buffer.
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide_url.c_str(), 0, 0, &parts)) return last_error();
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  Internet connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) return last_error();
  // TLS is chosen by the scheme, not by the port.
  const DWORD secure = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
  Internet request(WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr,
                                      WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, secure));
  if (!request) return last_error();
  // Redirects are followed, but never from https down to http; certificate
  // checks stay on (WinHTTP's default, never relaxed here).
  DWORD redirect_policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
  WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &redirect_policy,
                   sizeof redirect_policy);
  DWORD max_redirects = kMaxRedirects;
  WinHttpSetOption(request.get(), WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &max_redirects,
                   sizeof max_redirects);

  // With no async flag on the session, both calls block until the response headers arrive or fail.
  if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA,
                          0, 0, 0) ||
      !WinHttpReceiveResponse(request.get(), nullptr)) {
    return last_error();
  }
  DWORD status = 0;
  DWORD status_size = sizeof status;
  if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return last_error();
  }
  if (status >= 400) {
    const std::string final_url = effective_url(request.get(), url);
    std::string text = final_url + ": status code " + std::to_string(status);
    // final_url differs from url only after a redirect, and only then is the "(redirected from
    // ...)" tail added.
    if (final_url != url) text += " (redirected from " + url + ")";
    return Error{text};
  }
  // A 3xx that reaches this point was not followed by WinHTTP, and it is reported as too many
  // redirects.
  if (status >= 300) return Error{"too many redirects (" + std::to_string(status) + ")"};
  // on_success runs only after a 2xx, before any body is read, and its refusal is the empty-text
  // failure.
  if (!events.on_success()) return Error{""};

  // A connection that ends early looks like the end of the body to
  // WinHttpReadData; the promised length tells the two apart.
  std::optional<std::uint64_t> promised;
  // 32 wide characters hold any 20-digit 64-bit count.
  wchar_t length_text[32] = {};
  DWORD length_size = sizeof length_text;
  // Without a Content-Length header, for example with chunked transfer, promised stays empty and
  // no length check is made.
  if (WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX,
                          length_text, &length_size, WINHTTP_NO_HEADER_INDEX)) {
    promised = std::wcstoull(length_text, nullptr, 10);
  }
  std::uint64_t received = 0;
  std::array<std::uint8_t, kCopyBufferBytes> buffer{};
  for (;;) {
    DWORD read = 0;
    // Each read fills at most 8 KiB, which keeps each on_body piece within the promised size.
    if (!WinHttpReadData(request.get(), buffer.data(), kCopyBufferBytes, &read)) {
      return last_error();
    }
    // A zero-byte read is WinHTTP's end of the body.
    if (read == 0) break;
    received += read;
    if (!events.on_body({buffer.data(), read})) return Error{""};
  }
  // Example: a Content-Length of 1000 with 600 bytes received gives "the connection closed after
  // 600 of 1000 bytes".
  if (promised && received != *promised) {
    return Error{"the connection closed after " + std::to_string(received) + " of " +
                 std::to_string(*promised) + " bytes"};
  }
  return {};
}

}  // namespace vemtra
