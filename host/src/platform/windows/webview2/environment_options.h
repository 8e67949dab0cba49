// The options the WebView2 environment is created with: the schemes of the
// host, each secure and with an authority ("<scheme>://localhost"), and the
// origins whose requests may reach each. The SDK's own options
// class needs a library MinGW lacks, so this is a COM object of our own.
#pragma once

#include <windows.h>
// After windows.h:
#include <WebView2.h>

#include <string>
#include <vector>

#include "platform/windows/com_ptr.h"

namespace vemtra::platform::webview2 {

struct SchemeRegistration {
  std::string scheme;
  std::vector<std::string> allowed_origins;
};

// The runtime version the SDK this host is built with targets: older
// runtimes are refused by the loader.
inline constexpr const wchar_t* kTargetRuntimeVersion = L"131.0.2903.40";

windows::ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(
    const std::vector<SchemeRegistration>& schemes);

}  // namespace vemtra::platform::webview2
