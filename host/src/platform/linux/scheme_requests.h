// Between WebKit's custom-scheme requests and the host's own request and
// response shapes.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <vector>

#include "platform/window.h"

namespace vemtra::platform {

// Answers `request` with `response`: status, content type and headers as
// given; the body is handed over without a copy.
void finish_scheme_request(WebKitURISchemeRequest* request, HttpResponse response);

// The method, path, lower-cased headers and body of a bridge request.
BridgeRequest read_bridge_request(WebKitURISchemeRequest* request);

}  // namespace vemtra::platform
