// The bulk road: request bodies from the page to the host through memory
// that the web process shares with the host, beside the bridge scheme.
//
// The engine copies every scheme request's body into a freshly made shared
// memory file on its way out of the web process, so each body pays one page
// fault per 4 KiB; where first touches of memory are slow (virtual machines)
// that caps a 4 MiB body at 80-140 MiB/s. On this road each web view has
// one memory region for its whole life: the web process extension
// (web_extension/bulk_road_extension.cc) writes a body into it and sends a
// small message naming the command, its headers and the body's length; the
// host reads the body and serves the call like a bridge request from the
// app's own origin. Pages whose extension is absent keep using the scheme.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "platform/window.h"

namespace vemtra::platform {

// Runs one bridge request; `respond` answers it, now or later, on the UI thread.
using ServeBridge = std::function<void(BridgeRequest request, Responder respond)>;

// The web process extension's folder: lib/vemtra beside the program's bin/.
std::string bulk_road_extension_dir();

// Answers `message` from `view` when it belongs to the bulk road and returns
// true; returns false for any other message. UI thread only.
bool serve_bulk_message(WebKitWebView* view, WebKitUserMessage* message,
                        const std::string& app_origin, const ServeBridge& serve);

}  // namespace vemtra::platform
