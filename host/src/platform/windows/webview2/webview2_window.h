// One top-level window of the WebView2 host: a frameless Win32 window with
// the system's shadow (or, when asked for, one with the system's frame),
// holding one web view that fills its client area.
// The window exists at once; its web view arrives later (attach_view), as
// the engine creates it asynchronously. UI thread only.
#pragma once

#include <windows.h>
// After windows.h:
#include <WebView2.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/window.h"
#include "platform/windows/com_ptr.h"
#include "platform/windows/webview2/page_rules.h"

namespace vemtra::platform::webview2 {

class WebView2Window final : public Window {
 public:
  struct Links {
    WebHandler* handler = nullptr;
    std::string app_origin;  // "<scheme>://localhost"
    // Called once when the system window is destroyed; the host then
    // deletes this object.
    std::function<void(WebView2Window&)> on_destroyed;
  };

  // Creates the system window, hidden. Fails with the system's text.
  static Result<std::unique_ptr<WebView2Window>> create(std::uint64_t id, const WindowOptions& opts,
                                                        Links links);
  ~WebView2Window() override;
  WebView2Window(const WebView2Window&) = delete;
  WebView2Window& operator=(const WebView2Window&) = delete;

  HWND hwnd() const { return hwnd_; }
  // The document's address inside the app origin, e.g. "index.html".
  const std::string& url() const { return url_; }
  // The web view, or nullptr before attach_view and after a loss.
  ICoreWebView2* web_view() const { return view_.get(); }
  RestartGate& restart_gate() { return restart_gate_; }

  // Puts the engine's new web view into the window, sized to the client
  // area and drawn on `background_rgb` until the document draws.
  void attach_view(windows::ComPtr<ICoreWebView2Controller> controller);
  // Closes the web view, as when its browser process is gone.
  void detach_view();

  std::uint64_t id() const override { return id_; }
  const std::string& label() const override { return label_; }

  Result<bool> is_visible() override;
  Result<bool> is_minimized() override;
  Result<bool> is_maximized() override;
  Result<bool> is_focused() override;
  Result<bool> is_resizable() override { return resizable_; }
  Result<double> scale_factor() override;
  Result<Rect> outer_rect() override;
  Result<Rect> inner_rect() override;
  Result<std::optional<Rect>> work_area() override;
  Result<std::string> title() override;

  Status show() override;
  Status hide() override;
  Status minimize() override;
  Status unminimize() override;
  Status set_focus() override;
  Status focus_web_view() override;
  Status toggle_maximize() override;
  Status set_title(const std::string& title) override;
  Status start_dragging() override;
  Status request_close() override;
  Status set_outer_rect(const Rect& rect) override;
  Status set_resizable(bool resizable) override;
  Status set_min_size(std::optional<LogicalSize> size) override;

  void emit(std::string_view event, std::string_view payload_json) override;

 private:
  WebView2Window(std::uint64_t id, const WindowOptions& opts, Links links);
  static LRESULT CALLBACK window_proc(HWND, UINT, WPARAM, LPARAM);
  // True when the message was handled, its answer in *result.
  bool handle(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);
  void fit_view();

  std::uint64_t id_;
  std::string label_;
  std::string url_;
  std::uint32_t background_rgb_;
  Links links_;
  HWND hwnd_ = nullptr;
  HBRUSH background_ = nullptr;
  bool decorated_;  // keeps the system's title bar and frame
  bool resizable_;
  bool reported_focus_ = false;
  std::optional<LogicalSize> min_size_;
  RestartGate restart_gate_;
  windows::ComPtr<ICoreWebView2Controller> controller_;
  windows::ComPtr<ICoreWebView2> view_;
};

}  // namespace vemtra::platform::webview2
