// The window host on WebView2. So far it only finds the WebView2 runtime
// through the SDK's loader (WebView2Loader.dll beside the program): the
// windows, the asset scheme and the bridge on WebView2 are not built yet, so
// make_window_host fails either way and the program stops with its fatal
// message.
#include <windows.h>
// After windows.h:
#include <WebView2.h>

#include "platform/window.h"
#include "platform/windows/win_text.h"

namespace vemtra::platform {
namespace {

using GetVersionString = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, LPWSTR* version);

// The installed runtime's version, or why there is none.
Result<std::string> runtime_version() {
  HMODULE loader = LoadLibraryW(L"WebView2Loader.dll");
  if (loader == nullptr) return Error{"WebView2Loader.dll: " + windows::last_error_text()};
  const auto get_version = reinterpret_cast<GetVersionString>(reinterpret_cast<void*>(
      GetProcAddress(loader, "GetAvailableCoreWebView2BrowserVersionString")));
  if (get_version == nullptr) return Error{"WebView2Loader.dll: " + windows::last_error_text()};
  LPWSTR version = nullptr;
  const HRESULT result = get_version(nullptr, &version);
  if (FAILED(result) || version == nullptr) {
    return Error{"no WebView2 runtime is installed (" +
                 windows::error_text(static_cast<DWORD>(result)) + ")"};
  }
  std::string text = windows::narrow(version);
  CoTaskMemFree(version);
  return text;
}

}  // namespace

Result<std::unique_ptr<WindowHost>> make_window_host(const WindowHostOptions&, WebHandler&) {
  Result<std::string> version = runtime_version();
  if (!version) return version.error();
  return Error{"WebView2 runtime " + *version + " found, but this build has no window host on it"};
}

}  // namespace vemtra::platform
