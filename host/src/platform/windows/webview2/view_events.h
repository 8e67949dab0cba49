// The web view's events as the window host answers them: each reads the
// engine's arguments, asks the application (WebHandler) or the page rules,
// and writes the answer back into the arguments. UI thread only, where the
// engine raises them. Written against the WebView2 interfaces alone, so
// tests drive them with fakes of those.
#pragma once

#include <windows.h>
// After windows.h:
#include <WebView2.h>

#include <string>

#include "platform/window.h"

namespace vemtra::platform::webview2 {

struct SchemeNames {
  std::string app;     // serves the document and its assets
  std::string bridge;  // carries the host commands
};

// WebResourceRequested: a request of the app scheme is answered with
// serve_asset; one of the bridge scheme is read whole (method, path,
// headers by lower-case name, body) and handed to handle_bridge, whose
// answer may come later; `caller` is the window whose web view sent it, and
// a request from a web view of no window is refused with 403. Requests of
// other schemes are left to the engine. The answers are made by
// `environment`.
HRESULT answer_resource_request(WebHandler& handler, const SchemeNames& schemes, Window* caller,
                                ICoreWebView2Environment* environment,
                                ICoreWebView2WebResourceRequestedEventArgs* args);

// NavigationStarting (main_frame) and FrameNavigationStarting: cancels what
// the application does not accept. The main frame's navigation is asked
// both as a navigation and as the response that would replace the
// document, since WebView2 reports no responses of its own.
HRESULT decide_navigation(WebHandler& handler, ICoreWebView2NavigationStartingEventArgs* args,
                          bool main_frame);

// NewWindowRequested: handled without a window unless the application
// accepts one, so nothing opens and window.open answers null.
HRESULT decide_new_window(WebHandler& handler, ICoreWebView2NewWindowRequestedEventArgs* args);

// PermissionRequested: answers permission_answer without asking the user.
HRESULT decide_permission(ICoreWebView2PermissionRequestedEventArgs* args);

// ContextMenuRequested: outside a field no menu at all; in a field the text
// editing items alone, and no menu when none is left.
HRESULT trim_context_menu(ICoreWebView2ContextMenuRequestedEventArgs* args);

}  // namespace vemtra::platform::webview2
