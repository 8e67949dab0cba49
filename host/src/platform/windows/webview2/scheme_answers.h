// The requests of the two schemes as WebView2 reports them, and the answers
// given back in the form it takes them. Pure.
#pragma once

#include <string>
#include <string_view>

#include "platform/window.h"

namespace vemtra::platform::webview2 {

enum class SchemeKind {
  kApp,     // the document and its assets
  kBridge,  // host commands
  kOther,   // neither: not answered here
};

struct SchemeTarget {
  SchemeKind kind = SchemeKind::kOther;
  // The path without origin, query or fragment: "vemtra://localhost/a?b"
  // gives "/a"; "/" when the URI has none.
  std::string path;
};

// Which scheme `uri` belongs to (compared without regard to case, as URI
// schemes are) and its path.
SchemeTarget scheme_target(std::string_view uri, std::string_view app_scheme,
                           std::string_view bridge_scheme);

// The response's headers as one block, "Name: value" lines joined by CRLF,
// beginning with Content-Type when the response has one. A header whose name
// or value holds a line break is left out rather than let it start a header
// of its own.
std::string header_block(const HttpResponse& response);

// The standard reason phrase of the statuses the host answers with; "" for
// any other.
std::string_view reason_phrase(int status);

}  // namespace vemtra::platform::webview2
