// A hidden window: the way Win32 delivers tray clicks, hotkey presses,
// copy-data handovers and clipboard ownership to a thread. Message-only
// unless it must hear broadcasts or own a pop-up menu. Its
// messages run on the thread that created it, inside that thread's message
// loop. Not copyable.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "common/status.h"

namespace vemtra::platform::windows {

class MessageWindow {
 public:
  // Returns true when the message was handled (its answer in *result);
  // false passes it to DefWindowProc.
  using Handler = std::function<bool(UINT message, WPARAM, LPARAM, LRESULT* result)>;

  enum class Kind {
    kMessageOnly,     // invisible to broadcasts and to FindWindowW
    kHiddenTopLevel,  // never shown, but hears broadcasts and may own menus
  };

  // Registers `class_name` (once per process) and creates the window with
  // `title`. Fails with the system's text.
  static Result<std::unique_ptr<MessageWindow>> create(const std::wstring& class_name,
                                                       const std::wstring& title, Handler handler,
                                                       Kind kind = Kind::kMessageOnly);
  ~MessageWindow();
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  HWND hwnd() const { return hwnd_; }

 private:
  explicit MessageWindow(Handler handler) : handler_(std::move(handler)) {}
  static LRESULT CALLBACK window_proc(HWND, UINT, WPARAM, LPARAM);

  HWND hwnd_ = nullptr;
  Handler handler_;
};

}  // namespace vemtra::platform::windows
