#include <windows.h>

#include "platform/thread.h"
#include "platform/windows/win_text.h"

namespace vemtra::platform {

Status run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
  // The size is what the thread may grow to; only what it touches is
  // committed.
  HANDLE thread = CreateThread(
      nullptr, stack_bytes,
      [](void* fn) -> DWORD {
        (*static_cast<const std::function<void()>*>(fn))();
        return 0;
      },
      const_cast<std::function<void()>*>(&work), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return Error{windows::last_error_text()};
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return {};
}

void name_this_thread(const char* name) {
  // SetThreadDescription arrived with Windows 10 1607; looked up so that the
  // program still starts where it is missing.
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto set_description = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (set_description != nullptr) set_description(GetCurrentThread(), windows::widen(name).c_str());
}

}  // namespace vemtra::platform
