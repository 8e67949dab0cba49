#include <windows.h>
// After windows.h:
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/folders.h"
#include "platform/windows/win_text.h"

namespace vemtra::platform {

Result<std::filesystem::path> downloads_folder() {
  // KF_FLAG_DONT_VERIFY: the folder may have been deleted; save_begin
  // creates it again.
  wchar_t* path = nullptr;
  const HRESULT result =
      SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_DONT_VERIFY, nullptr, &path);
  if (FAILED(result)) {
    CoTaskMemFree(path);
    return Error{windows::error_text(static_cast<DWORD>(result))};
  }
  std::filesystem::path folder(path);
  CoTaskMemFree(path);
  return folder;
}

}  // namespace vemtra::platform
