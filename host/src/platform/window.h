// The web-view window host: top-level windows that each hold one web view
// showing the Client, the two custom schemes (built-in assets and the host
// bridge) and the UI thread's main loop.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"

namespace vemtra::platform {

// A rectangle in physical pixels.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// A size in logical pixels.
struct LogicalSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

struct WindowOptions {
  std::string label;
  std::string title;
  std::string url;   // relative to the app origin, e.g. "index.html"
  LogicalSize size;  // of the client area
  std::optional<LogicalSize> min_size;
  bool resizable = false;  // maximisable goes with it
  bool decorated = false;
  bool shadow = true;
  bool centered = true;
  bool focused = true;
  std::uint32_t background_rgb = 0x000000;
};

// One top-level window with its web view. UI thread only. A failed query or
// action answers the platform's error text.
class Window {
 public:
  virtual ~Window() = default;

  virtual std::uint64_t id() const = 0;
  virtual const std::string& label() const = 0;

  virtual Result<bool> is_visible() = 0;
  virtual Result<bool> is_minimized() = 0;
  virtual Result<bool> is_maximized() = 0;
  virtual Result<bool> is_focused() = 0;
  virtual Result<bool> is_resizable() = 0;
  virtual Result<double> scale_factor() = 0;
  virtual Result<Rect> outer_rect() = 0;  // the frame, physical pixels
  virtual Result<Rect> inner_rect() = 0;  // the client area, physical pixels
  // The work area of the monitor the window is on, or nullopt when unknown.
  virtual Result<std::optional<Rect>> work_area() = 0;
  virtual Result<std::string> title() = 0;

  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status minimize() = 0;
  virtual Status unminimize() = 0;
  virtual Status set_focus() = 0;
  virtual Status focus_web_view() = 0;
  virtual Status toggle_maximize() = 0;
  virtual Status set_title(const std::string& title) = 0;
  virtual Status start_dragging() = 0;
  // Asks the window to close; the host's close rule decides what happens.
  virtual Status request_close() = 0;
  // Moves and sizes the frame without raising or activating the window.
  virtual Status set_outer_rect(const Rect& rect) = 0;
  // Resizable and maximisable together.
  virtual Status set_resizable(bool resizable) = 0;
  // nullopt removes the minimum size.
  virtual Status set_min_size(std::optional<LogicalSize> size) = 0;

  // Delivers an event to the document. A failure is dropped: events are
  // best effort. payload_json must be a JSON text.
  virtual void emit(std::string_view event, std::string_view payload_json) = 0;
};

// A request that reached the bridge scheme. Header names are lower case.
struct BridgeRequest {
  std::string method;
  std::string path;  // without the origin, e.g. "/save_begin"
  std::map<std::string, std::string> headers;
  std::vector<std::uint8_t> body;

  std::optional<std::string> header(const std::string& lower_name) const {
    auto it = headers.find(lower_name);
    if (it == headers.end()) return std::nullopt;
    return it->second;
  }
};

struct HttpResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// A load a web view is about to make, as the engine reports it.
enum class LoadKind {
  kNewWindow,          // a page asks for a window of its own
  kNavigation,         // a frame is about to go to `uri`
  kMainFrameResponse,  // the response that would replace the window's document
  kOtherResponse,      // any other response (frames, subresources)
};

struct LoadRequest {
  LoadKind kind = LoadKind::kNavigation;
  std::string uri;
};

// Finishes one bridge request. UI thread only; call exactly once.
using Responder = std::function<void(HttpResponse)>;

// What the application supplies to the window host. Every call arrives on
// the UI thread.
class WebHandler {
 public:
  virtual ~WebHandler() = default;
  // A request of the app scheme (the document and its assets).
  virtual HttpResponse serve_asset(std::string_view path) = 0;
  // A request of the bridge scheme from the web view of `caller`.
  virtual void handle_bridge(Window& caller, BridgeRequest request, Responder respond) = 0;
  // Returns true to keep the window (the close is cancelled).
  virtual bool on_close_requested(Window& window) = 0;
  virtual void on_focus_changed(Window& window, bool focused) = 0;
  // Whether a web view may go ahead with `load`; false drops it.
  virtual bool accepts_load(const LoadRequest& load) = 0;
};

struct IconImage {
  int size = 0;
  std::span<const std::uint8_t> png;
};

struct WindowHostOptions {
  std::string app_scheme;        // e.g. "vemtra": serves the built-in assets
  std::string bridge_scheme;     // e.g. "vemtra-ipc": carries host commands
  std::string data_dir_name;     // folder of the web view's storage
  std::vector<IconImage> icons;  // default window icon
  // Lets WebKitWebDriver drive the main web view (test builds only).
  bool allow_automation = false;
};

// Owns the windows and the main loop. UI thread only, except post().
class WindowHost {
 public:
  virtual ~WindowHost() = default;

  // Creates a window and loads opts.url into its web view. The first window
  // created becomes the automation target when automation is allowed.
  virtual Result<Window*> create_window(const WindowOptions& opts) = 0;
  // nullptr when no window has that label or id (a closed window is gone).
  virtual Window* find_window(std::string_view label) = 0;
  virtual Window* find_window(std::uint64_t id) = 0;
  virtual std::vector<Window*> windows() = 0;

  // Runs task on the UI thread soon. Any thread; never blocks.
  virtual void post(std::function<void()> task) = 0;
  // Runs the main loop until quit(); answers quit's status.
  virtual int run() = 0;
  virtual void quit(int status) = 0;

  // The web engine's version text.
  virtual std::string engine_version() = 0;
};

// Initialises the toolkit and the web engine. Fails when no display can be
// opened.
Result<std::unique_ptr<WindowHost>> make_window_host(const WindowHostOptions& opts,
                                                     WebHandler& handler);

}  // namespace vemtra::platform
