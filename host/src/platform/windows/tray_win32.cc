// The notification-area icon: Shell_NotifyIconW with a hidden window that
// receives its clicks, and a pop-up menu on the right button.
#include <windows.h>
// After windows.h:
#include <shellapi.h>
#include <windowsx.h>

#include "platform/tray.h"
#include "platform/windows/icons.h"
#include "platform/windows/message_window.h"
#include "platform/windows/win_text.h"

namespace vemtra::platform {
namespace {

// The callback message the shell sends the tray window; WM_APP + 1 lies in the application's
// private range.
constexpr UINT kTrayMessage = WM_APP + 1;
// Menu item i gets command id i + 1, since separators use 0. For the third item, "quit", the id is
// 3, and WM_COMMAND maps 3 - 1 = 2 back to items_[2].
constexpr UINT kFirstMenuCommand = 1;

class Win32Tray final : public Tray {
 public:
  Win32Tray(const TrayOptions& opts, TrayEvents events)
      : items_(opts.menu), events_(std::move(events)) {}

  // Must run once after construction before the tray is used; make_tray does this and drops the
  // tray if it fails.
  Status create(const TrayOptions& opts) {
    auto window = windows::MessageWindow::create(
        L"vemtra-tray", windows::widen(opts.id),
        [this](UINT message, WPARAM wparam, LPARAM lparam, LRESULT*) {
          return on_message(message, wparam, lparam);
        },
        windows::MessageWindow::Kind::kHiddenTopLevel);
    if (!window) return window.error();
    window_ = std::move(*window);
    // Explorer drops every icon when it restarts and then says so.
    taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
    icon_ = windows::icon_of_size(opts.icon, GetSystemMetrics(SM_CXSMICON));
    tooltip_ = windows::widen(opts.tooltip);
    return add_icon();
  }

  void set_tooltip(const std::string& text) override {
    tooltip_ = windows::widen(text);
    if (!window_) return;
    NOTIFYICONDATAW data = icon_data();
    data.uFlags = NIF_TIP | NIF_SHOWTIP;
    // icon_data zeroes the structure and at most size - 1 characters are copied, so szTip stays
    // terminated even when the tooltip is cut short.
    wcsncpy(data.szTip, tooltip_.c_str(), sizeof data.szTip / sizeof data.szTip[0] - 1);
    Shell_NotifyIconW(NIM_MODIFY, &data);
  }

  // The icon is removed only when create got as far as a window; icon_data needs window_.
  ~Win32Tray() override {
    if (window_) {
      NOTIFYICONDATAW data = icon_data();
      Shell_NotifyIconW(NIM_DELETE, &data);
    }
    if (icon_ != nullptr) DestroyIcon(icon_);
  }

 private:
  NOTIFYICONDATAW icon_data() const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window_->hwnd();
    // hWnd and uID 1 together identify this icon in every Shell_NotifyIconW call.
    data.uID = 1;
    return data;
  }

  Status add_icon() {
    NOTIFYICONDATAW data = icon_data();
    data.uFlags = NIF_MESSAGE | NIF_TIP | NIF_SHOWTIP | (icon_ != nullptr ? NIF_ICON : 0);
    data.uCallbackMessage = kTrayMessage;
    data.hIcon = icon_;
    wcsncpy(data.szTip, tooltip_.c_str(), sizeof data.szTip / sizeof data.szTip[0] - 1);
    if (!Shell_NotifyIconW(NIM_ADD, &data)) return Error{"the notification area refused the icon"};
    // Version 4: the click arrives with the icon's own events
    // (NIN_SELECT, WM_CONTEXTMENU) and the pointer position.
    data.uVersion = NOTIFYICON_VERSION_4;
    Shell_NotifyIconW(NIM_SETVERSION, &data);
    return {};
  }

  bool on_message(UINT message, WPARAM wparam, LPARAM lparam) {
    // taskbar_created_ is 0 until create sets it, and stays 0 if registration failed; the guard
    // stops a message numbered 0 from re-adding the icon.
    if (message == taskbar_created_ && taskbar_created_ != 0) {
      (void)add_icon();
      return true;
    }
    if (message == WM_COMMAND) {
      // The subtraction is unsigned: an id of 0 wraps to a huge index and fails the bounds check.
      const UINT index = LOWORD(wparam) - kFirstMenuCommand;
      if (index < items_.size() && events_.on_menu_item) events_.on_menu_item(items_[index].id);
      return true;
    }
    if (message != kTrayMessage) return false;
    // Under version 4 the event is in the low word of lparam and the pointer position is in
    // wparam.
    switch (LOWORD(lparam)) {
      case NIN_SELECT:
      case NIN_KEYSELECT:
        if (events_.on_left_click) events_.on_left_click();
        break;
      case WM_CONTEXTMENU:
        show_menu(GET_X_LPARAM(wparam), GET_Y_LPARAM(wparam));
        break;
      default:
        break;
    }
    return true;
  }

  void show_menu(int x, int y) {
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return;
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (items_[i].id.empty()) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      } else {
        AppendMenuW(menu, MF_STRING, kFirstMenuCommand + i, windows::widen(items_[i].text).c_str());
      }
    }
    // The menu closes on a click elsewhere only while the owner window is
    // in the foreground.
    SetForegroundWindow(window_->hwnd());
    TrackPopupMenuEx(menu, TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, x, y, window_->hwnd(), nullptr);
    // Posting WM_NULL once the menu has returned is the usual companion to SetForegroundWindow for
    // a notification-area menu.
    PostMessageW(window_->hwnd(), WM_NULL, 0, 0);
    DestroyMenu(menu);
  }

  std::vector<TrayMenuItem> items_;
  TrayEvents events_;
  std::unique_ptr<windows::MessageWindow> window_;
  UINT taskbar_created_ = 0;
  HICON icon_ = nullptr;
  std::wstring tooltip_;
};

}  // namespace

Result<std::unique_ptr<Tray>> make_tray(const TrayOptions& opts, TrayEvents events) {
  auto tray = std::make_unique<Win32Tray>(opts, std::move(events));
  if (Status created = tray->create(opts); !created) return created.error();
  return std::unique_ptr<Tray>(std::move(tray));
}

}  // namespace vemtra::platform
