// A named mutex says whether a copy runs; a message-only window of a known
// class and title receives the second copy's WM_COPYDATA handover.
#include <windows.h>

#include "platform/single_instance.h"
#include "platform/windows/message_window.h"
#include "platform/windows/win_text.h"

namespace vemtra::platform {
namespace {

constexpr ULONG_PTR kHandoverTag = 1542;
constexpr UINT kHandoverTimeoutMs = 10'000;

struct Names {
  std::wstring mutex, window_class, window_title;
};

Names names_of(const std::string& identifier) {
  const std::wstring id = windows::widen(identifier);
  return {id + L"-sim", id + L"-sic", id + L"-siw"};
}

class Win32InstanceGuard final : public InstanceGuard {
 public:
  Win32InstanceGuard(HANDLE mutex, std::unique_ptr<windows::MessageWindow> receiver)
      : mutex_(mutex), receiver_(std::move(receiver)) {}
  ~Win32InstanceGuard() override {
    receiver_.reset();
    CloseHandle(mutex_);
  }

 private:
  HANDLE mutex_;
  std::unique_ptr<windows::MessageWindow> receiver_;
};

// Message-only windows are not top-level windows: FindWindowW never sees
// them, so the receiver is looked up among the message-only ones.
bool hand_over(const Names& names, const std::string& text) {
  const HWND receiver =
      FindWindowExW(HWND_MESSAGE, nullptr, names.window_class.c_str(), names.window_title.c_str());
  if (receiver == nullptr) return false;
  DWORD process = 0;
  GetWindowThreadProcessId(receiver, &process);
  // The running copy is about to show its window; let it take the
  // foreground, which this process (the one the user just started) may give.
  AllowSetForegroundWindow(process);
  COPYDATASTRUCT data{kHandoverTag, static_cast<DWORD>(text.size()),
                      const_cast<char*>(text.data())};
  DWORD_PTR answer = 0;
  SendMessageTimeoutW(receiver, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                      SMTO_ABORTIFHUNG | SMTO_BLOCK, kHandoverTimeoutMs, &answer);
  return true;
}

}  // namespace

Result<InstanceCheck> check_single_instance(const std::string& identifier,
                                            const std::string& handover_text,
                                            HandoverHandler on_handover) {
  const Names names = names_of(identifier);
  HANDLE mutex = CreateMutexW(nullptr, TRUE, names.mutex.c_str());
  if (mutex == nullptr) return Error{windows::last_error_text()};
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    if (hand_over(names, handover_text)) {
      CloseHandle(mutex);
      return InstanceCheck{};
    }
    // The other copy holds the name but no longer answers: start anyway.
  }
  auto receiver = windows::MessageWindow::create(
      names.window_class, names.window_title,
      [on_handover = std::move(on_handover)](UINT message, WPARAM, LPARAM lparam, LRESULT* result) {
        if (message != WM_COPYDATA) return false;
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
        if (data->dwData != kHandoverTag) return false;
        on_handover(std::string(static_cast<const char*>(data->lpData), data->cbData));
        *result = TRUE;
        return true;
      });
  if (!receiver) {
    CloseHandle(mutex);
    return receiver.error();
  }
  return InstanceCheck{std::make_unique<Win32InstanceGuard>(mutex, std::move(*receiver))};
}

}  // namespace vemtra::platform
