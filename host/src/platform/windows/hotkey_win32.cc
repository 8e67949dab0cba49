/*
 * Registers one global shortcut on a hidden message-only window and runs a callback for each
 * press. register_hotkey creates the window, whose handler takes only WM_HOTKEY carrying id
 * kHotkeyId, then registers the keys on that window. It hands the window to a Win32Hotkey, which
 * unregisters the keys when it is destroyed.
 */
#include <windows.h>

#include "platform/hotkey.h"
#include "platform/windows/message_window.h"
#include "platform/windows/win_text.h"

namespace vemtra::platform {
namespace {

constexpr int kHotkeyId = 1;

class Win32Hotkey final : public Hotkey {
 public:
  explicit Win32Hotkey(std::unique_ptr<windows::MessageWindow> window)
      : window_(std::move(window)) {}
  // The body runs before window_ is destroyed, so the handle is still live when the keys are
  // unregistered.
  ~Win32Hotkey() override { UnregisterHotKey(window_->hwnd(), kHotkeyId); }

 private:
  std::unique_ptr<windows::MessageWindow> window_;
};

}  // namespace

Result<std::unique_ptr<Hotkey>> register_hotkey(const Shortcut& shortcut,
                                                std::function<void()> on_press) {
  auto window = windows::MessageWindow::create(
      L"vemtra-hotkey", L"",
      [on_press = std::move(on_press)](UINT message, WPARAM wparam, LPARAM, LRESULT*) {
        // Any other id on this window goes to DefWindowProc, so a WM_HOTKEY with id 7 is not
        // counted as a press.
        if (message != WM_HOTKEY || wparam != kHotkeyId) return false;
        on_press();
        return true;
      });
  if (!window) return window.error();
  // MOD_NOREPEAT: holding the keys down is one press, not a stream of them.
  UINT modifiers = MOD_NOREPEAT;
  if (shortcut.control) modifiers |= MOD_CONTROL;
  if (shortcut.shift) modifiers |= MOD_SHIFT;
  if (shortcut.alt) modifiers |= MOD_ALT;
  // The key passes through unsigned char so that a char above 127 does not sign-extend into a huge
  // UINT. On failure, `window` is destroyed on return.
  if (!RegisterHotKey((*window)->hwnd(), kHotkeyId, modifiers,
                      static_cast<UINT>(static_cast<unsigned char>(shortcut.key)))) {
    return Error{windows::last_error_text()};
  }
  return std::unique_ptr<Hotkey>(std::make_unique<Win32Hotkey>(std::move(*window)));
}

}  // namespace vemtra::platform
