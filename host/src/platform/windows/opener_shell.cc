#include <windows.h>
// After windows.h:
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include "platform/opener.h"
#include "platform/windows/win_text.h"

namespace vemtra::platform {
namespace {

class ShellOpener final : public Opener {
 public:
  Status open_url(const std::string& url) override {
    const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
        nullptr, L"open", windows::widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecute answers a value above 32 on success, else an error code.
    if (result <= 32) return Error{windows::error_text(static_cast<DWORD>(result))};
    return {};
  }

  Status show_in_folder(const std::filesystem::path& path) override {
    // The shell's folder windows need COM on this thread; a second
    // initialisation of the same kind is harmless.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    PIDLIST_ABSOLUTE item = nullptr;
    HRESULT result = SHParseDisplayName(path.c_str(), nullptr, &item, 0, nullptr);
    if (SUCCEEDED(result)) {
      result = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
      CoTaskMemFree(item);
    }
    if (SUCCEEDED(com)) CoUninitialize();
    if (FAILED(result)) return Error{windows::error_text(static_cast<DWORD>(result))};
    return {};
  }
};

}  // namespace

std::unique_ptr<Opener> make_opener() { return std::make_unique<ShellOpener>(); }

}  // namespace vemtra::platform
