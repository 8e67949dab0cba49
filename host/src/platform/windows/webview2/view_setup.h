// What every new web view gets before its document loads: its settings,
// the label script, the scheme filters and the event handlers of
// view_events.h. UI thread only.
#pragma once

#include <windows.h>
// After windows.h:
#include <WebView2.h>

#include <functional>
#include <string>

#include "platform/window.h"
#include "platform/windows/webview2/view_events.h"

namespace vemtra::platform::webview2 {

struct ViewContext {
  WebHandler* handler = nullptr;
  SchemeNames schemes;
  std::string label;  // the window's
  // The window that holds the view now, or nullptr once it is gone.
  std::function<Window*()> window;
  // The environment that makes the answers of the schemes.
  std::function<ICoreWebView2Environment*()> environment;
  // A process of the engine failed.
  std::function<void(COREWEBVIEW2_PROCESS_FAILED_KIND)> on_process_failed;
};

// Fails with the first step the engine refuses, as an HRESULT.
HRESULT set_up_view(ICoreWebView2* view, const ViewContext& context);

}  // namespace vemtra::platform::webview2
