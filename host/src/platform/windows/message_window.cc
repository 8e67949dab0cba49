/*
 * Creates hidden windows that pass their messages to a stored handler. create registers the class
 * and creates the window with the object as its creation parameter. window_proc stores that
 * pointer in GWLP_USERDATA on WM_NCCREATE and reads it back for each message. The destructor
 * clears the pointer before DestroyWindow, so messages sent during destruction go to
 * DefWindowProc.
 */
#include "platform/windows/message_window.h"

#include "platform/windows/win_text.h"

namespace vemtra::platform::windows {

Result<std::unique_ptr<MessageWindow>> MessageWindow::create(const std::wstring& class_name,
                                                             const std::wstring& title,
                                                             Handler handler, Kind kind) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &MessageWindow::window_proc;
  window_class.hInstance = instance;
  window_class.lpszClassName = class_name.c_str();
  // A second create with the same class name reuses the registered class.
  if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return Error{last_error_text()};
  }
  // The constructor is private, so make_unique cannot reach it.
  std::unique_ptr<MessageWindow> window(new MessageWindow(std::move(handler)));
  // The window finds its object from the creation parameter on its first
  // message, so nothing is lost before CreateWindowExW returns.
  const HWND hwnd = CreateWindowExW(0, class_name.c_str(), title.c_str(), 0, 0, 0, 0, 0,
                                    kind == Kind::kMessageOnly ? HWND_MESSAGE : nullptr, nullptr,
                                    instance, window.get());
  // The unique_ptr frees the object on failure; hwnd_ is still null there, so the destructor does
  // nothing.
  if (hwnd == nullptr) return Error{last_error_text()};
  window->hwnd_ = hwnd;
  return window;
}

MessageWindow::~MessageWindow() {
  if (hwnd_ != nullptr) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

LRESULT CALLBACK MessageWindow::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  // Messages that arrive before WM_NCCREATE, or after the destructor has cleared the pointer, find
  // null here.
  auto* self = reinterpret_cast<MessageWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  LRESULT result = 0;
  // An empty handler, as create may be given, passes every message to DefWindowProc.
  if (self != nullptr && self->handler_ && self->handler_(message, wparam, lparam, &result)) {
    return result;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace vemtra::platform::windows
