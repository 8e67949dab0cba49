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
    const std::wstring file = windows::widen(url);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // No message box of the shell's own: the caller shows the error. The
    // call returns once the handler is started.
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWNORMAL;
    // The extended call sets the system's error (ERROR_NO_ASSOCIATION for a
    // scheme no program handles), where the plain one answers a code of its
    // own that reads as some other error.
    if (!ShellExecuteExW(&info)) return Error{windows::last_error_text()};
    return {};
  }

  Status show_in_folder(const std::filesystem::path& path) override {
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
      return Error{"no such file: " + windows::narrow(path.wstring())};
    }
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
    if (FAILED(result)) return Error{windows::hresult_text(result)};
    return {};
  }
};

}  // namespace

std::unique_ptr<Opener> make_opener() { return std::make_unique<ShellOpener>(); }

}  // namespace vemtra::platform
