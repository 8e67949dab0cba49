/*
 * Answers the web view's events for the window host. Each function reads the engine's event
 * arguments, asks the WebHandler or the page rules, and writes the verdict back into those
 * arguments. Resource requests split by scheme: app-scheme requests are answered at once from
 * serve_asset, and bridge-scheme requests are read whole into a BridgeRequest and answered through
 * a deferral once the handler calls back. Requests of other schemes are left untouched. Every
 * engine string fetched here is freed after use, either through take_text, which converts it to
 * UTF-8, or by an explicit CoTaskMemFree.
 */
#include "platform/windows/webview2/view_events.h"

#include <shlwapi.h>

#include <algorithm>
#include <cctype>

#include "platform/windows/com_ptr.h"
#include "platform/windows/webview2/page_rules.h"
#include "platform/windows/webview2/scheme_answers.h"
#include "platform/windows/win_text.h"

namespace vemtra::platform::webview2 {
namespace {

using windows::ComPtr;
using windows::narrow;
using windows::widen;

// A text the engine handed out, as UTF-8; the engine's copy is freed.
std::string take_text(LPWSTR text) {
  // A null pointer gives an empty string and nothing to free, so a getter that failed and left its
  // pointer null can be passed straight in.
  if (text == nullptr) return {};
  std::string utf8 = narrow(text);
  // Freed only after narrow has copied the characters out.
  CoTaskMemFree(text);
  return utf8;
}

// Lowers byte by byte. The cast to unsigned char keeps bytes above 127 from reaching std::tolower
// as negative values, which is undefined.
std::string lower_case(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Header names are stored lowered so that lookups ignore case. When two headers share a name in
// any case, the later one from the iterator replaces the earlier. If the collection or its
// iterator can't be obtained, the map comes back empty; a failure part way through keeps what was
// already read.
std::map<std::string, std::string> read_headers(ICoreWebView2WebResourceRequest* request) {
  std::map<std::string, std::string> headers;
  ComPtr<ICoreWebView2HttpRequestHeaders> all;
  ComPtr<ICoreWebView2HttpHeadersCollectionIterator> it;
  if (FAILED(request->get_Headers(all.put())) || !all || FAILED(all->GetIterator(it.put())) ||
      !it) {
    return headers;
  }
  BOOL has_current = FALSE;
  while (SUCCEEDED(it->get_HasCurrentHeader(&has_current)) && has_current) {
    LPWSTR name = nullptr;
    LPWSTR value = nullptr;
    // A header that can't be read is skipped, but the iterator still advances past it.
    if (SUCCEEDED(it->GetCurrentHeader(&name, &value))) {
      headers[lower_case(take_text(name))] = take_text(value);
    }
    BOOL has_next = FALSE;
    // Stops on a failed or exhausted MoveNext, so the loop never asks get_HasCurrentHeader again
    // about a header it has already handled.
    if (FAILED(it->MoveNext(&has_next)) || !has_next) break;
  }
  return headers;
}

// The body whole. Read straight into its own storage, sized up front when
// the stream tells its size: a save's chunk of several MiB is not copied
// through a small buffer.
std::vector<std::uint8_t> read_body(ICoreWebView2WebResourceRequest* request) {
  std::vector<std::uint8_t> body;
  ComPtr<IStream> stream;
  if (FAILED(request->get_Content(stream.put())) || !stream) return body;
  STATSTG stat{};
  std::size_t expected = 0;
  if (SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME))) {
    expected = static_cast<std::size_t>(stat.cbSize.QuadPart);
  }
  // The buffer starts at the reported size but never below 64 KiB, so a stream that can't report
  // its size (expected 0) still reads in large pieces. Example: a body of 200 KiB + 7 bytes gets a
  // 204807-byte buffer. The first Read fills it, the loop doubles it to 409614, the next Read
  // returns 0, and the vector is cut back to 204807.
  body.resize(std::max<std::size_t>(expected, std::size_t{64} * 1024));
  std::size_t size = 0;
  for (;;) {
    // Grows only when full. Doubling keeps the copying linear overall and guarantees the next Read
    // has room, so a zero-byte Read can mark the end.
    if (size == body.size()) body.resize(body.size() * 2);
    ULONG read = 0;
    const HRESULT result = stream->Read(
        body.data() + size,
        static_cast<ULONG>(std::min<std::size_t>(body.size() - size, 0x7fffffff)), &read);
    // Bytes from a Read that also reports failure are counted before the loop stops.
    size += read;
    if (FAILED(result) || read == 0) break;
  }
  // Drops the unused capacity so that body.size() equals the bytes actually read.
  body.resize(size);
  return body;
}

ComPtr<ICoreWebView2WebResourceResponse> make_response(ICoreWebView2Environment* environment,
                                                       const HttpResponse& answer) {
  ComPtr<IStream> content;
  // An empty body passes a null stream, so the response carries no content.
  if (!answer.body.empty()) {
    // SHCreateMemStream copies the bytes into the stream it creates, so the stream does not depend
    // on answer staying alive.
    content = ComPtr<IStream>::adopt(SHCreateMemStream(
        reinterpret_cast<const BYTE*>(answer.body.data()), static_cast<UINT>(answer.body.size())));
  }
  ComPtr<ICoreWebView2WebResourceResponse> response;
  environment->CreateWebResourceResponse(content.get(), answer.status,
                                         widen(reason_phrase(answer.status)).c_str(),
                                         widen(header_block(answer)).c_str(), response.put());
  return response;
}

}  // namespace

HRESULT answer_resource_request(WebHandler& handler, const SchemeNames& schemes, Window* caller,
                                ICoreWebView2Environment* environment,
                                ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  HRESULT result = args->get_Request(request.put());
  if (FAILED(result) || !request) return result;
  LPWSTR uri = nullptr;
  result = request->get_Uri(&uri);
  if (FAILED(result)) return result;
  // The URI is converted and freed before scheme_target checks it against the app and bridge
  // scheme names and extracts the path.
  const SchemeTarget target = scheme_target(take_text(uri), schemes.app, schemes.bridge);
  switch (target.kind) {
    case SchemeKind::kOther:
      // Returning S_OK without a response leaves the request to the engine's own loading.
      return S_OK;
    case SchemeKind::kApp:
      // Asset answers are built synchronously, so no deferral is needed.
      return args->put_Response(make_response(environment, handler.serve_asset(target.path)).get());
    case SchemeKind::kBridge:
      break;
  }
  // A view whose window is gone is refused here, before the body is read or the handler is called,
  // so handle_bridge is never given a null caller.
  if (caller == nullptr) {
    return args->put_Response(
        make_response(environment, HttpResponse{403, "text/plain", {}, "forbidden"}).get());
  }
  BridgeRequest call;
  LPWSTR method = nullptr;
  // If the method can't be read, call.method stays empty and the handler's gate decides.
  if (SUCCEEDED(request->get_Method(&method))) call.method = take_text(method);
  call.path = target.path;
  call.headers = read_headers(request.get());
  call.body = read_body(request.get());
  // Answered when the command ends, which for some is after this returns.
  ComPtr<ICoreWebView2Deferral> deferral;
  // The deferral is taken before handle_bridge runs because the handler may call the responder
  // before it returns, and the responder completes this deferral.
  result = args->GetDeferral(deferral.put());
  if (FAILED(result)) return result;
  handler.handle_bridge(
      *caller, std::move(call),
      [held_args = ComPtr<ICoreWebView2WebResourceRequestedEventArgs>::share(args),
       held_environment = ComPtr<ICoreWebView2Environment>::share(environment),
       deferral](const HttpResponse& answer) {
        held_args->put_Response(make_response(held_environment.get(), answer).get());
        deferral->Complete();
      });
  return S_OK;
}

HRESULT decide_navigation(WebHandler& handler, ICoreWebView2NavigationStartingEventArgs* args,
                          bool main_frame) {
  LPWSTR uri = nullptr;
  const HRESULT result = args->get_Uri(&uri);
  if (FAILED(result)) return result;
  LoadRequest load{LoadKind::kNavigation, take_text(uri)};
  bool accepted = handler.accepts_load(load);
  // The main frame must pass both asks. A subframe is asked only as a navigation, so a URI can be
  // refused for the main frame yet allowed in a frame.
  if (accepted && main_frame) {
    load.kind = LoadKind::kMainFrameResponse;
    accepted = handler.accepts_load(load);
  }
  // Either refusal cancels, and the HRESULT of put_Cancel becomes the result.
  return accepted ? S_OK : args->put_Cancel(TRUE);
}

HRESULT decide_new_window(WebHandler& handler, ICoreWebView2NewWindowRequestedEventArgs* args) {
  LPWSTR uri = nullptr;
  const HRESULT result = args->get_Uri(&uri);
  if (FAILED(result)) return result;
  // An accepted window returns with the args untouched, leaving the engine's default behaviour.
  if (handler.accepts_load({LoadKind::kNewWindow, take_text(uri)})) return S_OK;
  // Marked handled with no NewWindow set, so no window is created for the request.
  return args->put_Handled(TRUE);
}

HRESULT decide_permission(ICoreWebView2PermissionRequestedEventArgs* args) {
  COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
  const HRESULT result = args->get_PermissionKind(&kind);
  // Unreadable: denied like anything unknown.
  return args->put_State(SUCCEEDED(result) ? permission_answer(kind)
                                           : COREWEBVIEW2_PERMISSION_STATE_DENY);
}

HRESULT trim_context_menu(ICoreWebView2ContextMenuRequestedEventArgs* args) {
  ComPtr<ICoreWebView2ContextMenuTarget> target;
  BOOL editable = FALSE;
  // If the target can't be read, editable stays FALSE and the menu is suppressed below.
  if (SUCCEEDED(args->get_ContextMenuTarget(target.put())) && target) {
    target->get_IsEditable(&editable);
  }
  ComPtr<ICoreWebView2ContextMenuItemCollection> items;
  // Outside an editable field, or when the items can't be read, Handled(TRUE) shows no menu at
  // all.
  if (!editable || FAILED(args->get_MenuItems(items.put())) || !items) {
    return args->put_Handled(TRUE);
  }
  UINT32 count = 0;
  items->get_Count(&count);
  // Walks from the end so that removing item i never shifts an index still to visit: with 3 items,
  // i runs 2, 1, 0.
  for (UINT32 i = count; i-- > 0;) {
    ComPtr<ICoreWebView2ContextMenuItem> item;
    LPWSTR name = nullptr;
    // An item that can't be read is judged as an unnamed separator by is_text_editing_item.
    auto kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR;
    if (SUCCEEDED(items->GetValueAtIndex(i, item.put())) && item) {
      item->get_Name(&name);
      item->get_Kind(&kind);
    }
    const std::wstring item_name = name != nullptr ? name : L"";
    // Freed by hand because the wide name is kept, not converted through take_text.
    if (name != nullptr) CoTaskMemFree(name);
    if (!is_text_editing_item(item_name, kind)) items->RemoveValueAtIndex(i);
  }
  count = 0;
  // Counted again after the removals. An empty menu is suppressed rather than shown bare.
  items->get_Count(&count);
  return count == 0 ? args->put_Handled(TRUE) : S_OK;
}

}  // namespace vemtra::platform::webview2
