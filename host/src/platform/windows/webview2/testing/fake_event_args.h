// Fakes of the WebView2 objects the window host's event handlers read and
// write: only what view_events.cc calls does anything, the rest answers
// E_NOTIMPL. Each records what was done to it for the tests to check.
#pragma once

#include <windows.h>
// After windows.h:
#include <WebView2.h>
#include <shlwapi.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/windows/com_object.h"
#include "platform/windows/win_text.h"

namespace vemtra::platform::webview2::testing {

using windows::ComObject;
using windows::ComPtr;
using windows::copy_out;

// Walks a fixed list of header pairs in order, one step per MoveNext.
class FakeHeaderIterator final : public ComObject<ICoreWebView2HttpHeadersCollectionIterator,
                                                  IID_ICoreWebView2HttpHeadersCollectionIterator> {
 public:
  // Takes its own copy of the pairs, so it does not depend on the headers object that made it.
  explicit FakeHeaderIterator(std::vector<std::pair<std::wstring, std::wstring>> headers)
      : headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override {
    // Past the end there is no current header, so the call fails rather than reading outside the
    // list.
    if (at_ >= headers_.size()) return E_FAIL;
    // Only the value's copy result is returned to the caller.
    copy_out(headers_[at_].first, name);
    return copy_out(headers_[at_].second, value);
  }
  HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has) override {
    *has = at_ < headers_.size();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has_next) override {
    // The position stops at the list's size, so repeated calls past the end leave it there.
    if (at_ < headers_.size()) ++at_;
    *has_next = at_ < headers_.size();
    return S_OK;
  }

 private:
  std::vector<std::pair<std::wstring, std::wstring>> headers_;
  // Index of the current header, starting at the first.
  std::size_t at_ = 0;
};

// Request headers that can only be iterated; lookups and edits answer E_NOTIMPL.
class FakeRequestHeaders final
    : public ComObject<ICoreWebView2HttpRequestHeaders, IID_ICoreWebView2HttpRequestHeaders> {
 public:
  explicit FakeRequestHeaders(std::vector<std::pair<std::wstring, std::wstring>> headers)
      : headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR, LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR,
                                       ICoreWebView2HttpHeadersCollectionIterator**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR, BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** it) override {
    *it = windows::make_com<FakeHeaderIterator>(headers_).release();
    return S_OK;
  }

 private:
  std::vector<std::pair<std::wstring, std::wstring>> headers_;
};

// A request with a fixed method, URI, headers and body, each set once by the constructor.
class FakeRequest final
    : public ComObject<ICoreWebView2WebResourceRequest, IID_ICoreWebView2WebResourceRequest> {
 public:
  FakeRequest(std::wstring method, std::wstring uri,
              std::vector<std::pair<std::wstring, std::wstring>> headers, std::string body)
      : method_(std::move(method)),
        uri_(std::move(uri)),
        headers_(std::move(headers)),
        body_(std::move(body)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
  HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
    // The method is reported exactly as given, so its case is whatever the test passed.
    return copy_out(method_, method);
  }
  HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR) override { return E_NOTIMPL; }
  // SHCreateMemStream copies the body into a new memory stream, so each call returns a fresh
  // stream for the reader.
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
    // As the engine does, no stream for a request without a body.
    *content = body_.empty() ? nullptr
                             : SHCreateMemStream(reinterpret_cast<const BYTE*>(body_.data()),
                                                 static_cast<UINT>(body_.size()));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override {
    *headers = windows::make_com<FakeRequestHeaders>(headers_).release();
    return S_OK;
  }

 private:
  std::wstring method_;
  std::wstring uri_;
  std::vector<std::pair<std::wstring, std::wstring>> headers_;
  std::string body_;
};

// What CreateWebResourceResponse was given.
class FakeResponse final
    : public ComObject<ICoreWebView2WebResourceResponse, IID_ICoreWebView2WebResourceResponse> {
 public:
  // Keeps everything CreateWebResourceResponse was given, narrowed to std::string so tests can
  // compare it with the answers built in scheme_answers.cc.
  FakeResponse(IStream* content, int status_code, const std::wstring& reason_text,
               const std::wstring& header_block)
      : status(status_code),
        reason(windows::narrow(reason_text)),
        headers(windows::narrow(header_block)) {
    // A null stream leaves the body empty.
    if (content == nullptr) return;
    char block[4096];
    ULONG read = 0;
    // Reads 4096-byte chunks until Read fails or returns no bytes, appending each chunk to the
    // body.
    while (SUCCEEDED(content->Read(block, sizeof block, &read)) && read > 0)
      body.append(block, read);
  }
  HRESULT STDMETHODCALLTYPE get_Content(IStream**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_StatusCode(int*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_StatusCode(int) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR) override { return E_NOTIMPL; }

  // These are public fields for the tests to check; the COM getters and setters are not
  // implemented.
  int status;
  std::string reason;
  std::string headers;  // the block, CRLF between lines
  std::string body;
};

// An environment whose only working method is CreateWebResourceResponse, which the resource
// handler uses to build its answers.
class FakeEnvironment final
    : public ComObject<ICoreWebView2Environment, IID_ICoreWebView2Environment> {
 public:
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** response) override {
    *response = windows::make_com<FakeResponse>(content, status, reason, headers).release();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(
      ICoreWebView2NewBrowserVersionAvailableEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
};

// Counts Complete calls into a counter it does not own.
class FakeDeferral final : public ComObject<ICoreWebView2Deferral, IID_ICoreWebView2Deferral> {
 public:
  // The counter must outlive the deferral. Here it is the completions field of the
  // FakeResourceArgs that handed the deferral out.
  explicit FakeDeferral(int* completions) : completions_(completions) {}
  HRESULT STDMETHODCALLTYPE Complete() override {
    // Each call counts, so completing one deferral twice adds two.
    ++*completions_;
    return S_OK;
  }

 private:
  int* completions_;
};

// The arguments of one resource request: they hand out the fixed request, keep the answer put into
// them, and count deferral completions.
class FakeResourceArgs final : public ComObject<ICoreWebView2WebResourceRequestedEventArgs,
                                                IID_ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  explicit FakeResourceArgs(ComPtr<ICoreWebView2WebResourceRequest> request)
      : request_(std::move(request)) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    *request = ComPtr<ICoreWebView2WebResourceRequest>(request_).release();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    // Keeps a reference to the given response; a later put replaces it.
    response_ = ComPtr<ICoreWebView2WebResourceResponse>::share(response);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    *deferral = windows::make_com<FakeDeferral>(&completions).release();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT*) override {
    return E_NOTIMPL;
  }

  // The answer put into the arguments, or nullptr.
  FakeResponse* response() const { return static_cast<FakeResponse*>(response_.get()); }
  // It rises by one for each Complete call on any deferral handed out here.
  int completions = 0;  // of deferrals handed out

 private:
  ComPtr<ICoreWebView2WebResourceRequest> request_;
  ComPtr<ICoreWebView2WebResourceResponse> response_;
};

// Navigation arguments that report a fixed URI and record whether the handler cancelled.
class FakeNavigationArgs final : public ComObject<ICoreWebView2NavigationStartingEventArgs,
                                                  IID_ICoreWebView2NavigationStartingEventArgs> {
 public:
  explicit FakeNavigationArgs(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    // Any nonzero BOOL counts as a cancel. The field keeps the last value put, so a later FALSE
    // clears it.
    cancelled = cancel != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64*) override { return E_NOTIMPL; }

  bool cancelled = false;

 private:
  std::wstring uri_;
};

// New-window arguments that record whether the handler claimed the request or supplied a web view.
class FakeNewWindowArgs final : public ComObject<ICoreWebView2NewWindowRequestedEventArgs,
                                                 IID_ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  explicit FakeNewWindowArgs(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2*) override {
    // Only the call is recorded; the web view passed in is neither read nor kept.
    new_window_set = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    // Keeps the last value put; any nonzero BOOL counts as true.
    handled = value != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures**) override {
    return E_NOTIMPL;
  }

  bool handled = false;
  bool new_window_set = false;

 private:
  std::wstring uri_;
};

// Permission arguments whose kind is set by the test and whose answer is recorded in state.
class FakePermissionArgs final : public ComObject<ICoreWebView2PermissionRequestedEventArgs,
                                                  IID_ICoreWebView2PermissionRequestedEventArgs> {
 public:
  explicit FakePermissionArgs(COREWEBVIEW2_PERMISSION_KIND kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    // The same app-document URI for every kind, so the handler's answer can depend only on the
    // kind.
    return copy_out(L"vemtra://localhost/index.html", uri);
  }
  HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) override {
    *kind = kind_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE value) override {
    // The last answer put wins.
    state = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }

  // Unset until the handler answers (the engine would ask the user then).
  std::optional<COREWEBVIEW2_PERMISSION_STATE> state;

 private:
  // The kind reported by get_PermissionKind.
  COREWEBVIEW2_PERMISSION_KIND kind_;
};

}  // namespace vemtra::platform::webview2::testing
