/*
 * Sorts WebView2 request URIs into the host's app and bridge schemes and extracts their paths. It
 * also formats a response's headers and status text into the strings WebView2 takes back.
 * Everything is pure, and the helpers in the anonymous namespace serve only these three functions.
 */
#include "platform/windows/webview2/scheme_answers.h"

#include <algorithm>
#include <cctype>

namespace vemtra::platform::webview2 {
namespace {

bool has_scheme(std::string_view uri, std::string_view scheme) {
  if (uri.size() < scheme.size() + 3 || uri.substr(scheme.size(), 3) != "://") return false;
  // The three-iterator form compares exactly scheme.size() characters; the length check above
  // keeps that within the URI.
  return std::equal(scheme.begin(), scheme.end(), uri.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

bool breaks_line(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

SchemeTarget scheme_target(std::string_view uri, std::string_view app_scheme,
                           std::string_view bridge_scheme) {
  SchemeTarget target;
  std::size_t scheme_size = 0;
  // The app scheme is tried first. Because the separator is checked at a fixed position, a scheme
  // whose name is a prefix of the other cannot match the longer one.
  if (has_scheme(uri, app_scheme)) {
    target.kind = SchemeKind::kApp;
    scheme_size = app_scheme.size();
  } else if (has_scheme(uri, bridge_scheme)) {
    target.kind = SchemeKind::kBridge;
    scheme_size = bridge_scheme.size();
  } else {
    return target;
  }
  std::string_view rest = uri.substr(scheme_size + 3);
  rest = rest.substr(0, rest.find_first_of("?#"));
  const std::size_t slash = rest.find('/');
  target.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  return target;
}

std::string header_block(const HttpResponse& response) {
  std::string block;
  const auto add = [&block](std::string_view name, std::string_view value) {
    // A header with CR or LF in either its name or its value is dropped whole, not cleaned.
    if (breaks_line(name) || breaks_line(value)) return;
    // Lines are joined with CRLF, not ended with it, so the block has no trailing line break.
    if (!block.empty()) block += "\r\n";
    block.append(name).append(": ").append(value);
  };
  // An empty content type adds no line. For example, a 204 with header A=1 gives just "A: 1".
  if (!response.content_type.empty()) add("Content-Type", response.content_type);
  for (const auto& [name, value] : response.headers) add(name, value);
  return block;
}

std::string_view reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      // Any status not listed above, such as 299, gets an empty phrase.
      return "";
  }
}

}  // namespace vemtra::platform::webview2
