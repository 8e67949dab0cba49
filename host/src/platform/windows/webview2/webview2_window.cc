#include "platform/windows/webview2/webview2_window.h"

#include <dwmapi.h>

#include "platform/windows/com_object.h"
#include "platform/windows/webview2/frame_geometry.h"
#include "platform/windows/win_text.h"

namespace vemtra::platform::webview2 {
namespace {

using windows::ComPtr;

constexpr const wchar_t* kWindowClass = L"vemtra-window";

// A title bar the system never shows (the client area covers it) keeps
// the window's shadow, its taskbar button's minimise and restore, and its
// system menu; the thick frame goes with resizing.
DWORD frame_style(bool resizable) {
  DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  if (resizable) style |= WS_THICKFRAME | WS_MAXIMIZEBOX;
  return style;
}

Rect rect_of(const RECT& r) { return Rect{r.left, r.top, r.right - r.left, r.bottom - r.top}; }

Status status_of(BOOL ok) {
  if (!ok) return Error{windows::last_error_text()};
  return {};
}

Status register_class(WNDPROC window_proc) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = window_proc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // The program's icon resource (none in test programs).
  window_class.hIcon = LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(32512));
  window_class.lpszClassName = kWindowClass;
  if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return Error{windows::last_error_text()};
  }
  return {};
}

}  // namespace

WebView2Window::WebView2Window(std::uint64_t id, const WindowOptions& opts, Links links)
    : id_(id),
      label_(opts.label),
      url_(opts.url),
      background_rgb_(opts.background_rgb),
      links_(std::move(links)),
      decorated_(opts.decorated),
      resizable_(opts.resizable),
      min_size_(opts.min_size) {}

Result<std::unique_ptr<WebView2Window>> WebView2Window::create(std::uint64_t id,
                                                               const WindowOptions& opts,
                                                               Links links) {
  if (Status registered = register_class(&WebView2Window::window_proc); !registered.ok()) {
    return registered.error();
  }
  std::unique_ptr<WebView2Window> window(new WebView2Window(id, opts, std::move(links)));
  const std::uint32_t rgb = opts.background_rgb;
  window->background_ = CreateSolidBrush(RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff));
  const HWND hwnd = CreateWindowExW(0, kWindowClass, windows::widen(opts.title).c_str(),
                                    frame_style(opts.resizable), CW_USEDEFAULT, CW_USEDEFAULT, 0, 0,
                                    nullptr, nullptr, GetModuleHandleW(nullptr), window.get());
  if (hwnd == nullptr) return Error{windows::last_error_text()};
  // The frame reaches one pixel into the client area: enough for the
  // system to draw the shadow of a window with no visible frame. (DWM may
  // be off under some remote sessions: then there is no shadow.)
  if (opts.shadow && !opts.decorated) {
    const MARGINS shadow{1, 1, 1, 1};
    DwmExtendFrameIntoClientArea(hwnd, &shadow);
  }
  // Recomputes the client area by the window's own rule (WM_NCCALCSIZE).
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

  Result<double> scale = window->scale_factor();
  Result<Rect> outer = window->outer_rect();
  Result<Rect> inner = window->inner_rect();
  if (!scale) return scale.error();
  if (!outer) return outer.error();
  if (!inner) return inner.error();
  const int width = physical(opts.size.width, *scale) + (outer->width - inner->width);
  const int height = physical(opts.size.height, *scale) + (outer->height - inner->height);
  Rect place{outer->x, outer->y, width, height};
  if (opts.centered) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
      place = centered(width, height, rect_of(monitor.rcWork));
    }
  }
  SetWindowPos(hwnd, nullptr, place.x, place.y, place.width, place.height,
               SWP_NOZORDER | SWP_NOACTIVATE);
  return window;
}

WebView2Window::~WebView2Window() {
  detach_view();
  if (hwnd_ != nullptr) {
    // Nothing of this object is reached by the messages of the window's end.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  if (background_ != nullptr) DeleteObject(background_);
}

void WebView2Window::attach_view(ComPtr<ICoreWebView2Controller> controller) {
  controller_ = std::move(controller);
  view_.reset();
  controller_->get_CoreWebView2(view_.put());
  if (auto second = controller_.query<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2)) {
    const COREWEBVIEW2_COLOR color{255, static_cast<BYTE>((background_rgb_ >> 16) & 0xff),
                                   static_cast<BYTE>((background_rgb_ >> 8) & 0xff),
                                   static_cast<BYTE>(background_rgb_ & 0xff)};
    second->put_DefaultBackgroundColor(color);
  }
  fit_view();
  controller_->put_IsVisible(TRUE);
  if (GetForegroundWindow() == hwnd_) (void)focus_web_view();
}

void WebView2Window::detach_view() {
  view_.reset();
  if (controller_) controller_->Close();
  controller_.reset();
}

void WebView2Window::fit_view() {
  if (!controller_) return;
  RECT client{};
  GetClientRect(hwnd_, &client);
  controller_->put_Bounds(client);
}

Result<bool> WebView2Window::is_visible() { return IsWindowVisible(hwnd_) != 0; }
Result<bool> WebView2Window::is_minimized() { return IsIconic(hwnd_) != 0; }
Result<bool> WebView2Window::is_maximized() { return IsZoomed(hwnd_) != 0; }
Result<bool> WebView2Window::is_focused() { return GetForegroundWindow() == hwnd_; }

Result<double> WebView2Window::scale_factor() {
  const UINT dpi = GetDpiForWindow(hwnd_);
  if (dpi == 0) return Error{windows::last_error_text()};
  return dpi / 96.0;
}

Result<Rect> WebView2Window::outer_rect() {
  RECT r{};
  if (!GetWindowRect(hwnd_, &r)) return Error{windows::last_error_text()};
  return rect_of(r);
}

Result<Rect> WebView2Window::inner_rect() {
  RECT r{};
  if (!GetClientRect(hwnd_, &r)) return Error{windows::last_error_text()};
  POINT origin{0, 0};
  ClientToScreen(hwnd_, &origin);
  return Rect{origin.x, origin.y, r.right - r.left, r.bottom - r.top};
}

Result<std::optional<Rect>> WebView2Window::work_area() {
  const HMONITOR monitor = MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONULL);
  if (monitor == nullptr) return std::optional<Rect>();
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(monitor, &info)) return std::optional<Rect>();
  return std::optional<Rect>(rect_of(info.rcWork));
}

Result<std::string> WebView2Window::title() {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd_)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(hwnd_, text.data(), static_cast<int>(text.size()))));
  return windows::narrow(text);
}

Status WebView2Window::show() {
  ShowWindow(hwnd_, SW_SHOW);
  return {};
}
Status WebView2Window::hide() {
  ShowWindow(hwnd_, SW_HIDE);
  return {};
}
Status WebView2Window::minimize() {
  ShowWindow(hwnd_, SW_MINIMIZE);
  return {};
}
Status WebView2Window::unminimize() {
  if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
  return {};
}

Status WebView2Window::set_focus() {
  // The system lets a program take the foreground only right after the
  // user spoke to it (the tray, the shortcut, a handover that allowed it).
  if (!SetForegroundWindow(hwnd_)) return Error{"the system kept another window in front"};
  return {};
}

Status WebView2Window::focus_web_view() {
  if (!controller_) return Error{"the web view is not ready"};
  const HRESULT result = controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  if (FAILED(result)) return Error{windows::hresult_text(result)};
  return {};
}

Status WebView2Window::toggle_maximize() {
  ShowWindow(hwnd_, IsZoomed(hwnd_) ? SW_RESTORE : SW_MAXIMIZE);
  return {};
}

Status WebView2Window::set_title(const std::string& title) {
  return status_of(SetWindowTextW(hwnd_, windows::widen(title).c_str()));
}

Status WebView2Window::start_dragging() {
  // The system's own move loop, as if the press had been on a title bar.
  // Posted: the loop runs until the button is released, and the bridge call
  // that asked for it is answered first.
  POINT cursor{};
  GetCursorPos(&cursor);
  ReleaseCapture();
  return status_of(
      PostMessageW(hwnd_, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(cursor.x, cursor.y)));
}

Status WebView2Window::request_close() {
  // Posted: closing may end this window, whose web view may be the one
  // that asked.
  return status_of(PostMessageW(hwnd_, WM_CLOSE, 0, 0));
}

Status WebView2Window::set_outer_rect(const Rect& rect) {
  return status_of(SetWindowPos(hwnd_, nullptr, rect.x, rect.y, rect.width, rect.height,
                                SWP_NOZORDER | SWP_NOACTIVATE));
}

Status WebView2Window::set_resizable(bool resizable) {
  if (resizable == resizable_) return {};
  Result<Rect> inner_before = inner_rect();
  if (!inner_before) return inner_before.error();
  resizable_ = resizable;
  const LONG_PTR kept =
      GetWindowLongPtrW(hwnd_, GWL_STYLE) & (WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
  SetWindowLongPtrW(hwnd_, GWL_STYLE, static_cast<LONG_PTR>(frame_style(resizable)) | kept);
  SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The frame kept around the client area changed: the frame moves so the
  // client area stays where and as large as it was.
  Result<Rect> inner = inner_rect();
  Result<Rect> outer = outer_rect();
  if (!inner) return inner.error();
  if (!outer) return outer.error();
  const int left = inner->x - inner_before->x;
  const int top = inner->y - inner_before->y;
  const int right = (inner_before->x + inner_before->width) - (inner->x + inner->width);
  const int bottom = (inner_before->y + inner_before->height) - (inner->y + inner->height);
  return set_outer_rect(Rect{outer->x - left, outer->y - top, outer->width + left + right,
                             outer->height + top + bottom});
}

Status WebView2Window::set_min_size(std::optional<LogicalSize> size) {
  // Applied by WM_GETMINMAXINFO whenever the window is sized.
  min_size_ = size;
  return {};
}

void WebView2Window::emit(std::string_view event, std::string_view payload_json) {
  if (!view_) return;
  // Only the Client's own document receives events.
  LPWSTR source = nullptr;
  if (FAILED(view_->get_Source(&source)) || source == nullptr) return;
  const std::string uri = windows::narrow(source);
  CoTaskMemFree(source);
  if (!uri.starts_with(links_.app_origin + "/")) return;
  view_->ExecuteScript(
      windows::widen(event_script(event, payload_json)).c_str(),
      windows::callback<ICoreWebView2ExecuteScriptCompletedHandler,
                        IID_ICoreWebView2ExecuteScriptCompletedHandler>([](HRESULT, LPCWSTR) {
        return S_OK;
      }).get());
}

LRESULT CALLBACK WebView2Window::window_proc(HWND hwnd, UINT message, WPARAM wparam,
                                             LPARAM lparam) {
  if (message == WM_NCCREATE) {
    // The object is known from the first message on, so the frame rule
    // applies from the start.
    auto* created = static_cast<WebView2Window*>(
        reinterpret_cast<const CREATESTRUCTW*>(lparam)->lpCreateParams);
    created->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
  }
  auto* self = reinterpret_cast<WebView2Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  if (message == WM_DESTROY) {
    // The system window is going: the object goes with it, and nothing of
    // it is reached afterwards.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->detach_view();
    self->hwnd_ = nullptr;
    self->links_.on_destroyed(*self);
    return 0;
  }
  LRESULT result = 0;
  if (self->handle(message, wparam, lparam, &result)) return result;
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

bool WebView2Window::handle(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  switch (message) {
    case WM_NCCALCSIZE: {
      if (wparam != TRUE || decorated_) return false;
      auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam);
      const RECT proposed = params->rgrc[0];
      DefWindowProcW(hwnd_, message, wparam, lparam);
      const RECT framed = params->rgrc[0];
      const Insets system{framed.left - proposed.left, framed.top - proposed.top,
                          proposed.right - framed.right, proposed.bottom - framed.bottom};
      const Insets keep = client_insets(resizable_, IsZoomed(hwnd_) != 0, system);
      params->rgrc[0] = RECT{proposed.left + keep.left, proposed.top + keep.top,
                             proposed.right - keep.right, proposed.bottom - keep.bottom};
      *result = 0;
      return true;
    }
    case WM_NCACTIVATE:
      // -1: no repainting of a title bar that is never shown.
      *result = DefWindowProcW(hwnd_, message, wparam, -1);
      return true;
    case WM_ERASEBKGND: {
      RECT client{};
      GetClientRect(hwnd_, &client);
      FillRect(reinterpret_cast<HDC>(wparam), &client, background_);
      *result = 1;
      return true;
    }
    case WM_SIZE:
      fit_view();
      return false;
    case WM_MOVE:
    case WM_MOVING:
      if (controller_) controller_->NotifyParentWindowPositionChanged();
      return false;
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return true;
    }
    case WM_GETMINMAXINFO: {
      if (!min_size_) return false;
      Result<double> scale = scale_factor();
      Result<Rect> outer = outer_rect();
      Result<Rect> inner = inner_rect();
      if (!scale || !outer || !inner) return false;
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      info->ptMinTrackSize.x = physical(min_size_->width, *scale) + outer->width - inner->width;
      info->ptMinTrackSize.y = physical(min_size_->height, *scale) + outer->height - inner->height;
      return true;
    }
    case WM_SETFOCUS:
      (void)focus_web_view();
      return false;
    case WM_ACTIVATE: {
      const bool focused = LOWORD(wparam) != WA_INACTIVE;
      if (focused != reported_focus_) {
        reported_focus_ = focused;
        links_.handler->on_focus_changed(*this, focused);
      }
      return false;
    }
    case WM_CLOSE:
      // Destroying ends this object (WM_DESTROY): nothing of it is used
      // afterwards.
      if (!links_.handler->on_close_requested(*this)) DestroyWindow(hwnd_);
      *result = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace vemtra::platform::webview2
