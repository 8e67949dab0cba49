/*
 * Prepares a newly created web view. It locks down the engine's settings, adds a document-created
 * script from label_script, and filters both schemes into WebResourceRequested. It then hooks the
 * navigation, new-window, permission, context-menu and process-failure events to the functions of
 * view_events. Steps run in that order and stop at the first failed HRESULT, and whatever was
 * registered before the failure stays registered. The resource handler calls context.window() and
 * context.environment() on each request, so it uses the window holding the view at that moment, or
 * none once it is gone.
 */
#include "platform/windows/webview2/view_setup.h"

#include "platform/windows/com_object.h"
#include "platform/windows/webview2/page_rules.h"
#include "platform/windows/win_text.h"

namespace vemtra::platform::webview2 {
namespace {

using windows::callback;
using windows::ComPtr;

// The engine's own extras stay off: developer tools, the status bar,
// zooming, the browser's keys (reload, print, find, history), gestures
// that navigate, form autofill and password saving, host objects and web
// messages (the bridge scheme is the one channel). Script dialogs stay.
void apply_settings(ICoreWebView2* view) {
  ComPtr<ICoreWebView2Settings> settings;
  // If the settings can't be read, all of them keep the engine's defaults and setup continues.
  if (FAILED(view->get_Settings(settings.put())) || !settings) return;
  settings->put_AreDevToolsEnabled(FALSE);
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_IsZoomControlEnabled(FALSE);
  settings->put_AreHostObjectsAllowed(FALSE);
  settings->put_IsWebMessageEnabled(FALSE);
  // Each newer settings interface is queried on its own. One the runtime lacks is skipped
  // silently, leaving its settings at the engine's defaults.
  if (auto third = settings.query<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3)) {
    third->put_AreBrowserAcceleratorKeysEnabled(FALSE);
  }
  if (auto fourth = settings.query<ICoreWebView2Settings4>(IID_ICoreWebView2Settings4)) {
    fourth->put_IsPasswordAutosaveEnabled(FALSE);
    fourth->put_IsGeneralAutofillEnabled(FALSE);
  }
  if (auto fifth = settings.query<ICoreWebView2Settings5>(IID_ICoreWebView2Settings5)) {
    fifth->put_IsPinchZoomEnabled(FALSE);
  }
  if (auto sixth = settings.query<ICoreWebView2Settings6>(IID_ICoreWebView2Settings6)) {
    sixth->put_IsSwipeNavigationEnabled(FALSE);
  }
}

}  // namespace

HRESULT set_up_view(ICoreWebView2* view, const ViewContext& context) {
  apply_settings(view);
  // Only the HRESULT of the call is checked. The completion handler ignores whether the script was
  // added.
  HRESULT result = view->AddScriptToExecuteOnDocumentCreated(
      windows::widen(label_script(context.label)).c_str(),
      callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
               IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>([](HRESULT,
                                                                                        LPCWSTR) {
        return S_OK;
      }).get());
  if (FAILED(result)) return result;

  for (const std::string& scheme : {context.schemes.app, context.schemes.bridge}) {
    result = view->AddWebResourceRequestedFilter(windows::widen(scheme + "://*").c_str(),
                                                 COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    if (FAILED(result)) return result;
  }
  // One token is shared by every registration and overwritten each time. No handler is removed
  // here.
  EventRegistrationToken token{};
  result = view->add_WebResourceRequested(
      callback<ICoreWebView2WebResourceRequestedEventHandler,
               IID_ICoreWebView2WebResourceRequestedEventHandler>(
          [context](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            return answer_resource_request(*context.handler, context.schemes, context.window(),
                                           context.environment(), args);
          })
          .get(),
      &token);
  if (FAILED(result)) return result;

  // The same decision is registered twice: main_frame true for NavigationStarting and false for
  // FrameNavigationStarting.
  for (const bool main_frame : {true, false}) {
    auto decide = callback<ICoreWebView2NavigationStartingEventHandler,
                           IID_ICoreWebView2NavigationStartingEventHandler>(
        [handler = context.handler, main_frame](ICoreWebView2*,
                                                ICoreWebView2NavigationStartingEventArgs* args) {
          return decide_navigation(*handler, args, main_frame);
        });
    result = main_frame ? view->add_NavigationStarting(decide.get(), &token)
                        : view->add_FrameNavigationStarting(decide.get(), &token);
    if (FAILED(result)) return result;
  }

  result = view->add_NewWindowRequested(
      callback<ICoreWebView2NewWindowRequestedEventHandler,
               IID_ICoreWebView2NewWindowRequestedEventHandler>(
          [handler = context.handler](ICoreWebView2*,
                                      ICoreWebView2NewWindowRequestedEventArgs* args) {
            return decide_new_window(*handler, args);
          })
          .get(),
      &token);
  if (FAILED(result)) return result;

  result = view->add_PermissionRequested(
      callback<ICoreWebView2PermissionRequestedEventHandler,
               IID_ICoreWebView2PermissionRequestedEventHandler>(
          [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
            return decide_permission(args);
          })
          .get(),
      &token);
  if (FAILED(result)) return result;

  // Runtimes before the context menu event show the full menu: the host
  // requires one that has it.
  auto eleventh = ComPtr<ICoreWebView2>::share(view).query<ICoreWebView2_11>(IID_ICoreWebView2_11);
  // Reached only after every earlier handler is registered, so on E_NOINTERFACE those stay in
  // place.
  if (!eleventh) return E_NOINTERFACE;
  result = eleventh->add_ContextMenuRequested(
      callback<ICoreWebView2ContextMenuRequestedEventHandler,
               IID_ICoreWebView2ContextMenuRequestedEventHandler>(
          [](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) {
            return trim_context_menu(args);
          })
          .get(),
      &token);
  if (FAILED(result)) return result;

  // The result of this last registration is the result of set_up_view.
  return view->add_ProcessFailed(
      callback<ICoreWebView2ProcessFailedEventHandler, IID_ICoreWebView2ProcessFailedEventHandler>(
          [failed = context.on_process_failed](ICoreWebView2*,
                                               ICoreWebView2ProcessFailedEventArgs* args) {
            COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
            // The callback runs only when the failure kind can be read. The handler returns S_OK
            // either way.
            if (SUCCEEDED(args->get_ProcessFailedKind(&kind))) failed(kind);
            return S_OK;
          })
          .get(),
      &token);
}

}  // namespace vemtra::platform::webview2
