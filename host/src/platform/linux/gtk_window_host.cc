// The window host on GTK 3 + WebKitGTK: one web context for all windows (so
// local storage and its change events are shared), the app scheme for the
// built-in assets, the bridge scheme for host commands, and events delivered
// by calling a function of the page.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
// Xlib defines Status as a macro; ours is vemtra::Status.
#undef Status

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/linux/context_menu_rules.h"
#include "platform/linux/gobject_ptr.h"
#include "platform/window.h"

namespace vemtra::platform {
namespace {

class GtkHost;

// How long after a focus signal the X server's focus is read (see
// check_focus_soon).
constexpr guint kFocusSettleMs = 30;

// The page's receiver of events (see client/host/events.ts).
constexpr const char* kEmitScript = "window.__vemtraEvent && window.__vemtraEvent(name, payload);";

// The query a page is reloaded with after its web process ended, so the
// Client can say why the window started over (see client/ui/restart_notice.ts).
constexpr const char* kRestartedQuery = "?restarted";
// A web process that ends this soon after a restart would only end again
// (a sandbox that cannot start, a page that crashes at once): no reload then.
constexpr gint64 kRestartQuietUs = 5 * G_USEC_PER_SEC;

class GtkWebWindow final : public Window {
 public:
  GtkWebWindow(GtkHost& host, std::uint64_t id, const WindowOptions& opts, GtkWindow* window,
               WebKitWebView* view)
      : host_(host),
        id_(id),
        label_(opts.label),
        url_(opts.url),
        window_(window),
        view_(view),
        resizable_(opts.resizable) {}

  std::uint64_t id() const override { return id_; }
  const std::string& label() const override { return label_; }
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return view_; }
  const std::string& url() const { return url_; }
  // True when a restart now is not too soon after the last one.
  bool may_restart(gint64 now_us) {
    if (last_restart_us_ != 0 && now_us - last_restart_us_ < kRestartQuietUs) return false;
    last_restart_us_ = now_us;
    return true;
  }
  void on_state(GdkWindowState state) { state_ = state; }
  // True when the focus differs from what was reported last.
  bool focus_changed(bool focused) {
    const bool changed = focused != reported_focus_;
    reported_focus_ = focused;
    return changed;
  }

  Result<bool> is_visible() override { return gtk_widget_get_visible(GTK_WIDGET(window_)) != 0; }
  Result<bool> is_minimized() override;
  Result<bool> is_maximized() override { return (state_ & GDK_WINDOW_STATE_MAXIMIZED) != 0; }
  Result<bool> is_focused() override;
  Result<bool> is_resizable() override { return resizable_; }
  Result<double> scale_factor() override {
    return gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  }

  Result<Rect> outer_rect() override {
    const int s = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    GdkRectangle r{};
    if (gdk != nullptr) {
      gdk_window_get_frame_extents(gdk, &r);
    } else {
      gtk_window_get_position(window_, &r.x, &r.y);
      gtk_window_get_size(window_, &r.width, &r.height);
    }
    return Rect{r.x * s, r.y * s, r.width * s, r.height * s};
  }

  Result<Rect> inner_rect() override {
    const int s = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    Rect r;
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_))) {
      // Asked of the X server, like outer_rect: GTK's own idea of the size
      // lags behind while the window manager works through a resize, and the
      // frame computed from the two sizes would then be off.
      gdk_window_get_geometry(gdk, nullptr, nullptr, &r.width, &r.height);
      gdk_window_get_origin(gdk, &r.x, &r.y);
    } else {
      gtk_window_get_size(window_, &r.width, &r.height);
    }
    return Rect{r.x * s, r.y * s, r.width * s, r.height * s};
  }

  Result<std::optional<Rect>> work_area() override {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    if (gdk == nullptr) return std::optional<Rect>();
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk);
    if (monitor == nullptr) return std::optional<Rect>();
    GdkRectangle a;
    gdk_monitor_get_workarea(monitor, &a);
    const int s = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    return std::optional<Rect>(Rect{a.x * s, a.y * s, a.width * s, a.height * s});
  }

  Result<std::string> title() override {
    const char* t = gtk_window_get_title(window_);
    return std::string(t ? t : "");
  }

  Status show() override {
    gtk_widget_show(GTK_WIDGET(window_));
    return {};
  }
  Status hide() override {
    gtk_widget_hide(GTK_WIDGET(window_));
    return {};
  }
  Status minimize() override {
    gtk_window_iconify(window_);
    return {};
  }
  Status unminimize() override {
    gtk_window_deiconify(window_);
    return {};
  }
  Status set_focus() override {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    // A server time stamp lets the window manager accept the activation.
    const guint32 time =
        gdk && GDK_IS_X11_WINDOW(gdk) ? gdk_x11_get_server_time(gdk) : GDK_CURRENT_TIME;
    gtk_window_present_with_time(window_, time);
    return {};
  }
  Status focus_web_view() override {
    gtk_widget_grab_focus(GTK_WIDGET(view_));
    return {};
  }
  Status toggle_maximize() override {
    if (state_ & GDK_WINDOW_STATE_MAXIMIZED) {
      gtk_window_unmaximize(window_);
    } else {
      gtk_window_maximize(window_);
    }
    return {};
  }
  Status set_title(const std::string& title) override {
    gtk_window_set_title(window_, title.c_str());
    return {};
  }
  Status start_dragging() override {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window_, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
    return {};
  }
  Status request_close() override {
    gtk_window_close(window_);
    return {};
  }

  Status set_outer_rect(const Rect& rect) override {
    // A fixed-size window answers a resize with its old size under most
    // window managers, so it is made resizable while it is moved; the end of
    // the animation sets the resizability asked for.
    if (!gtk_window_get_resizable(window_)) gtk_window_set_resizable(window_, TRUE);
    const int s = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    const Rect outer = outer_rect().value();
    const Rect inner = inner_rect().value();
    const int width = (rect.width - (outer.width - inner.width)) / s;
    const int height = (rect.height - (outer.height - inner.height)) / s;
    gtk_window_move(window_, rect.x / s, rect.y / s);
    gtk_window_resize(window_, std::max(1, width), std::max(1, height));
    // GTK keeps a fixed-size window at least as large as its default size.
    gtk_window_set_default_size(window_, std::max(1, width), std::max(1, height));
    return {};
  }

  Status set_resizable(bool resizable) override {
    resizable_ = resizable;
    gtk_window_set_resizable(window_, resizable ? TRUE : FALSE);
    apply_size_hints();
    return {};
  }

  Status set_min_size(std::optional<LogicalSize> size) override {
    GdkGeometry geometry{};
    if (!size) {
      gtk_window_set_geometry_hints(window_, nullptr, &geometry, static_cast<GdkWindowHints>(0));
    } else {
      geometry.min_width = static_cast<int>(size->width);
      geometry.min_height = static_cast<int>(size->height);
      gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    apply_size_hints();
    return {};
  }

  void emit(std::string_view event, std::string_view payload_json) override;

 private:
  // GTK hands new size hints to the window manager at its next layout pass,
  // a frame or more later; resize_window answers once they are in effect, so
  // they are handed over now and the X server has them before this returns.
  void apply_size_hints() {
    if (!gtk_widget_get_visible(GTK_WIDGET(window_))) return;
    gtk_container_check_resize(GTK_CONTAINER(window_));
    gdk_display_sync(gtk_widget_get_display(GTK_WIDGET(window_)));
  }

  GtkHost& host_;
  std::uint64_t id_;
  std::string label_;
  std::string url_;
  GtkWindow* window_;    // owned by GTK; this object dies with it
  WebKitWebView* view_;  // child of window_
  bool resizable_;
  GdkWindowState state_ = static_cast<GdkWindowState>(0);
  bool reported_focus_ = false;
  gint64 last_restart_us_ = 0;
};

// GTK counts a window as inactive while any program holds a keyboard grab,
// including our own shortcut's grab at the moment the shortcut fires; the X
// server's input focus is what the user sees.
Result<bool> GtkWebWindow::is_focused() {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk == nullptr || !gtk_widget_get_visible(GTK_WIDGET(window_))) return false;
  if (!GDK_IS_X11_WINDOW(gdk)) return gtk_window_is_active(window_) != 0;
  Display* display = GDK_WINDOW_XDISPLAY(gdk);
  const ::Window mine = GDK_WINDOW_XID(gdk);
  ::Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  while (focus != None && focus != PointerRoot) {
    if (focus == mine) return true;
    ::Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, focus, &root, &parent, &children, &count)) break;
    if (children != nullptr) XFree(children);
    if (parent == root) break;
    focus = parent;
  }
  return false;
}

// Asked of the X server like is_focused: GTK learns of an iconify from an
// event that may still be queued when a tray click arrives over D-Bus, and the
// click would then hide the window it should restore.
Result<bool> GtkWebWindow::is_minimized() {
  // GTK's view stays the answer without X11, or where the window manager
  // keeps no WM_STATE.
  const bool cached = (state_ & GDK_WINDOW_STATE_ICONIFIED) != 0;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk)) return cached;
  Display* display = GDK_WINDOW_XDISPLAY(gdk);
  const Atom wm_state =
      gdk_x11_get_xatom_by_name_for_display(gdk_window_get_display(gdk), "WM_STATE");
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  const int got = XGetWindowProperty(display, GDK_WINDOW_XID(gdk), wm_state, 0, 1, False, wm_state,
                                     &type, &format, &count, &remaining, &data);
  bool iconic = cached;
  if (got == Success && type == wm_state && format == 32 && count == 1) {
    constexpr long kIconicState = 3;
    iconic = reinterpret_cast<const long*>(data)[0] == kIconicState;
  }
  if (data != nullptr) XFree(data);
  return iconic;
}

// Owns a bridge request until it is answered.
struct PendingRequest {
  GObjectPtr<WebKitURISchemeRequest> request;
};

void finish(WebKitURISchemeRequest* request, HttpResponse response) {
  auto* body = new std::string(std::move(response.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  GObjectPtr<WebKitURISchemeResponse> reply(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes))));
  g_bytes_unref(bytes);
  webkit_uri_scheme_response_set_status(reply.get(), static_cast<guint>(response.status), nullptr);
  if (!response.content_type.empty()) {
    webkit_uri_scheme_response_set_content_type(reply.get(), response.content_type.c_str());
  }
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Once a response has headers of its own, WebKit reads its type from them
  // alone: without this one a script reaches the page untyped, and under
  // nosniff a worker refuses it.
  if (!response.content_type.empty()) {
    soup_message_headers_append(headers, "Content-Type", response.content_type.c_str());
  }
  for (const auto& [name, value] : response.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(reply.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

// The body's length when its stream can tell (the engine hands a body it
// holds in memory as a seekable stream); 0 otherwise.
std::size_t stream_length(GInputStream* stream) {
  if (!G_IS_SEEKABLE(stream) || !g_seekable_can_seek(G_SEEKABLE(stream))) return 0;
  GSeekable* seekable = G_SEEKABLE(stream);
  const goffset start = g_seekable_tell(seekable);
  if (!g_seekable_seek(seekable, 0, G_SEEK_END, nullptr, nullptr)) return 0;
  const goffset end = g_seekable_tell(seekable);
  if (!g_seekable_seek(seekable, start, G_SEEK_SET, nullptr, nullptr)) return 0;
  return end > start ? static_cast<std::size_t>(end - start) : 0;
}

// Reads straight into the body's own storage, sized up front when the
// length is known: a chunk of several MiB is neither copied through a small
// buffer nor moved each time the vector grows (fresh pages cost a fault
// each).
std::vector<std::uint8_t> read_body(WebKitURISchemeRequest* request) {
  std::vector<std::uint8_t> body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (stream == nullptr) return body;
  body.resize(std::max<std::size_t>(stream_length(stream), 64 * 1024));
  std::size_t size = 0;
  for (;;) {
    gssize n = 0;
    if (size < body.size()) {
      n = g_input_stream_read(stream, body.data() + size, body.size() - size, nullptr, nullptr);
    } else {
      // Full: look for more through a small block before growing.
      std::uint8_t more[16 * 1024];
      n = g_input_stream_read(stream, more, sizeof more, nullptr, nullptr);
      if (n > 0) {
        body.resize(body.size() * 2);
        std::copy_n(more, n, body.data() + size);
      }
    }
    if (n <= 0) break;
    size += static_cast<std::size_t>(n);
  }
  body.resize(size);
  g_object_unref(stream);
  return body;
}

class GtkHost final : public WindowHost {
 public:
  GtkHost(const WindowHostOptions& opts, WebHandler& handler) : opts_(opts), handler_(handler) {}

  Status init();

  Result<Window*> create_window(const WindowOptions& opts) override;
  Window* find_window(std::string_view label) override {
    for (auto& w : windows_) {
      if (w->label() == label) return w.get();
    }
    return nullptr;
  }
  Window* find_window(std::uint64_t id) override {
    for (auto& w : windows_) {
      if (w->id() == id) return w.get();
    }
    return nullptr;
  }
  std::vector<Window*> windows() override {
    std::vector<Window*> all;
    for (auto& w : windows_) all.push_back(w.get());
    return all;
  }

  void post(std::function<void()> task) override {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  int run() override {
    gtk_main();
    return status_;
  }
  void quit(int status) override {
    status_ = status;
    gtk_main_quit();
  }

  std::string engine_version() override {
    return std::to_string(webkit_get_major_version()) + "." +
           std::to_string(webkit_get_minor_version()) + "." +
           std::to_string(webkit_get_micro_version());
  }

  const std::string& app_origin() const { return app_origin_; }

  // Focus signals arrive before the X server has settled (a grab, an unmap),
  // so the focus is read a moment later and reported only when it changed.
  void check_focus_soon(std::uint64_t id) {
    struct Check {
      GtkHost* host;
      std::uint64_t id;
    };
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, kFocusSettleMs,
        [](gpointer data) -> gboolean {
          auto* check = static_cast<Check*>(data);
          auto* w = static_cast<GtkWebWindow*>(check->host->find_window(check->id));
          if (w != nullptr) {
            const bool focused = w->is_focused().value();
            if (w->focus_changed(focused)) check->host->handler_.on_focus_changed(*w, focused);
          }
          return G_SOURCE_REMOVE;
        },
        new Check{this, id}, [](gpointer data) { delete static_cast<Check*>(data); });
  }

 private:
  GtkWebWindow* window_of(WebKitWebView* view) {
    for (auto& w : windows_) {
      if (w->web_view() == view) return w.get();
    }
    return nullptr;
  }
  void forget(GtkWebWindow* window) {
    std::erase_if(windows_, [window](const auto& w) { return w.get() == window; });
  }

  static void on_app_request(WebKitURISchemeRequest* request, gpointer self);
  static void on_bridge_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_web_process_terminated(WebKitWebView* view,
                                        WebKitWebProcessTerminationReason reason, gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult* hit, gpointer);
  static gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);
  static void on_active(GObject* widget, GParamSpec*, gpointer self);
  static gboolean on_state(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self);

  WindowHostOptions opts_;
  WebHandler& handler_;
  std::string app_origin_;
  WebKitWebContext* context_ = nullptr;  // lives as long as the process
  std::vector<std::unique_ptr<GtkWebWindow>> windows_;
  std::uint64_t next_id_ = 1;
  int status_ = 0;
};

void GtkWebWindow::emit(std::string_view event, std::string_view payload_json) {
  // Only the Client's own document receives events.
  const char* uri = webkit_web_view_get_uri(view_);
  if (uri == nullptr || !g_str_has_prefix(uri, (host_.app_origin() + "/").c_str())) return;
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert_value(&args, "name",
                              g_variant_new_take_string(g_strndup(event.data(), event.size())));
  g_variant_dict_insert_value(
      &args, "payload",
      g_variant_new_take_string(g_strndup(payload_json.data(), payload_json.size())));
  webkit_web_view_call_async_javascript_function(view_, kEmitScript, -1, g_variant_dict_end(&args),
                                                 nullptr, nullptr, nullptr, nullptr, nullptr);
}

Status GtkHost::init() {
  app_origin_ = opts_.app_scheme + "://localhost";
  const std::string data_dir = std::string(g_get_user_data_dir()) + "/" + opts_.data_dir_name;
  const std::string cache_dir = std::string(g_get_user_cache_dir()) + "/" + opts_.data_dir_name;
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // The web process decodes pictures, video and PDFs that others sent: it
  // runs in a sandbox (bubblewrap, with a filtered session bus) that shows
  // it nothing of the user's files. Only possible before its first process.
  webkit_web_context_set_sandbox_enabled(context_, TRUE);
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  for (const std::string& scheme : {opts_.app_scheme, opts_.bridge_scheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  }
  webkit_web_context_register_uri_scheme(context_, opts_.app_scheme.c_str(), on_app_request, this,
                                         nullptr);
  webkit_web_context_register_uri_scheme(context_, opts_.bridge_scheme.c_str(), on_bridge_request,
                                         this, nullptr);
  if (opts_.allow_automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  GList* icons = nullptr;
  for (const IconImage& icon : opts_.icons) {
    GObjectPtr<GInputStream> in(g_memory_input_stream_new_from_data(
        icon.png.data(), static_cast<gssize>(icon.png.size()), nullptr));
    if (GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(in.get(), nullptr, nullptr)) {
      icons = g_list_append(icons, pixbuf);
    }
  }
  gtk_window_set_default_icon_list(icons);
  g_list_free_full(icons, g_object_unref);
  return {};
}

Result<Window*> GtkHost::create_window(const WindowOptions& opts) {
  if (find_window(opts.label) != nullptr) {
    return Error{"a window labelled " + opts.label + " already exists"};
  }
  // Every window's document learns its label before any script of its own runs.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  gchar* label_json = g_strescape(opts.label.c_str(), nullptr);
  const std::string label_script = std::string("window.__vemtraLabel=\"") + label_json + "\";";
  g_free(label_json);
  WebKitUserScript* script =
      webkit_user_script_new(label_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  // Windows after the first share its web process: one process for both
  // windows is most of the memory a second window would cost.
  GtkWebWindow* first = windows_.empty() ? nullptr : windows_.front().get();
  const bool automated = opts_.allow_automation && windows_.empty();
  GtkWidget* view_widget = nullptr;
  // The windows show only this program's own pages; a player the user
  // opened plays at once, sound included.
  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  if (first != nullptr) {
    view_widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", first->web_view(),
                                          "user-content-manager", content, "website-policies",
                                          policies, nullptr));
  } else {
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    view_widget =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "settings", settings,
                                "user-content-manager", content, "website-policies", policies,
                                "is-controlled-by-automation", automated ? TRUE : FALSE, nullptr));
    g_object_unref(settings);
  }
  g_object_unref(policies);
  g_object_unref(content);
  WebKitWebView* view = WEBKIT_WEB_VIEW(view_widget);

  const GdkRGBA background{((opts.background_rgb >> 16) & 0xff) / 255.0,
                           ((opts.background_rgb >> 8) & 0xff) / 255.0,
                           (opts.background_rgb & 0xff) / 255.0, 1.0};
  webkit_web_view_set_background_color(view, &background);

  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, opts.title.c_str());
  // The label as WM_WINDOW_ROLE tells this program's windows apart from
  // outside, whatever their titles (the tray's fallback icon has one too).
  gtk_window_set_role(window, opts.label.c_str());
  gtk_window_set_decorated(window, opts.decorated ? TRUE : FALSE);
  gtk_window_set_resizable(window, opts.resizable ? TRUE : FALSE);
  gtk_window_set_default_size(window, static_cast<int>(opts.size.width),
                              static_cast<int>(opts.size.height));
  if (opts.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  char rule[64];
  std::snprintf(rule, sizeof rule, "window { background-color: #%06x; }",
                static_cast<unsigned>(opts.background_rgb & 0xffffff));
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, rule, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                 GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  gtk_container_add(GTK_CONTAINER(window), view_widget);

  auto owned = std::make_unique<GtkWebWindow>(*this, next_id_++, opts, window, view);
  GtkWebWindow* created = owned.get();
  windows_.push_back(std::move(owned));
  if (opts.min_size) (void)created->set_min_size(opts.min_size);

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window, "notify::is-active", G_CALLBACK(on_active), this);
  g_signal_connect(window, "map", G_CALLBACK(+[](GtkWidget* w, gpointer self) {
                     on_active(G_OBJECT(w), nullptr, self);
                   }),
                   this);
  g_signal_connect(window, "unmap", G_CALLBACK(+[](GtkWidget* w, gpointer self) {
                     on_active(G_OBJECT(w), nullptr, self);
                   }),
                   this);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_state), this);

  const std::string url = app_origin_ + "/" + opts.url;
  webkit_web_view_load_uri(view, url.c_str());
  gtk_widget_show_all(GTK_WIDGET(window));
  if (opts.focused) (void)created->set_focus();
  return static_cast<Window*>(created);
}

void GtkHost::on_app_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* host = static_cast<GtkHost*>(self);
  finish(request, host->handler_.serve_asset(webkit_uri_scheme_request_get_path(request)));
}

void GtkHost::on_bridge_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* host = static_cast<GtkHost*>(self);
  BridgeRequest call;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  call.method = method ? method : "";
  const char* path = webkit_uri_scheme_request_get_path(request);
  call.path = path ? path : "";
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter it;
    soup_message_headers_iter_init(&it, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&it, &name, &value)) {
      gchar* lower = g_ascii_strdown(name, -1);
      call.headers[lower] = value;
      g_free(lower);
    }
  }
  GtkWebWindow* window = host->window_of(webkit_uri_scheme_request_get_web_view(request));
  if (window == nullptr) {
    finish(request, HttpResponse{403, "text/plain", {}, "forbidden"});
    return;
  }
  call.body = read_body(request);
  auto pending = std::make_shared<PendingRequest>();
  pending->request.reset(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
  host->handler_.handle_bridge(*window, std::move(call), [pending](HttpResponse response) {
    finish(pending->request.get(), std::move(response));
  });
}

gboolean GtkHost::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self) {
  auto* host = static_cast<GtkHost*>(self);
  LoadRequest load;
  const char* uri = nullptr;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    load.kind = LoadKind::kNewWindow;
  } else if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    load.kind = webkit_response_policy_decision_is_main_frame_main_resource(response)
                    ? LoadKind::kMainFrameResponse
                    : LoadKind::kOtherResponse;
    uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
  } else if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  } else {
    return FALSE;
  }
  load.uri = uri != nullptr ? uri : "";
  if (host->handler_.accepts_load(load)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The page is loaded again (its state comes back from the service and the
// credential store), marked so the Client tells the user why.
void GtkHost::on_web_process_terminated(WebKitWebView* view,
                                        WebKitWebProcessTerminationReason reason, gpointer self) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* host = static_cast<GtkHost*>(self);
  GtkWebWindow* window = host->window_of(view);
  if (window == nullptr) return;
  const char* why =
      reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory" : "crashed";
  if (!window->may_restart(g_get_monotonic_time())) {
    std::fprintf(stderr, "vemtra: the page of window %s %s again at once; not reloading\n",
                 window->label().c_str(), why);
    return;
  }
  std::fprintf(stderr, "vemtra: the page of window %s %s; reloading\n", window->label().c_str(),
               why);
  const std::string url = host->app_origin_ + "/" + window->url() + kRestartedQuery;
  webkit_web_view_load_uri(view, url.c_str());
}

// Fields keep the text-editing items; everything else ("open link", "save
// image", "reload", "inspect") would act outside the host's rules.
gboolean GtkHost::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult* hit, gpointer) {
  if (!webkit_hit_test_result_context_is_editable(hit)) return TRUE;
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* it = items; it != nullptr; it = it->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(it->data);
    if (!is_text_editing_action(webkit_context_menu_item_get_stock_action(item))) {
      webkit_context_menu_remove(menu, item);
    }
  }
  g_list_free(items);
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

gboolean GtkHost::on_delete(GtkWidget* widget, GdkEvent*, gpointer self) {
  auto* host = static_cast<GtkHost*>(self);
  for (auto& w : host->windows_) {
    if (GTK_WIDGET(w->gtk_window()) == widget)
      return host->handler_.on_close_requested(*w) ? TRUE : FALSE;
  }
  return FALSE;
}

void GtkHost::on_destroy(GtkWidget* widget, gpointer self) {
  auto* host = static_cast<GtkHost*>(self);
  for (auto& w : host->windows_) {
    if (GTK_WIDGET(w->gtk_window()) == widget) {
      host->forget(w.get());
      return;
    }
  }
}

void GtkHost::on_active(GObject* widget, GParamSpec*, gpointer self) {
  auto* host = static_cast<GtkHost*>(self);
  for (auto& w : host->windows_) {
    if (G_OBJECT(w->gtk_window()) == widget) {
      host->check_focus_soon(w->id());
      return;
    }
  }
}

gboolean GtkHost::on_state(GtkWidget* widget, GdkEventWindowState* event, gpointer self) {
  auto* host = static_cast<GtkHost*>(self);
  for (auto& w : host->windows_) {
    if (GTK_WIDGET(w->gtk_window()) == widget) w->on_state(event->new_window_state);
  }
  return FALSE;
}

void GtkHost::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "vemtra");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The session drives the main window's web view instead of opening one.
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                     auto* host = static_cast<GtkHost*>(data);
                     return host->windows_.empty() ? nullptr : host->windows_.front()->web_view();
                   }),
                   self);
}

}  // namespace

Result<std::unique_ptr<WindowHost>> make_window_host(const WindowHostOptions& opts,
                                                     WebHandler& handler) {
  // The shortcut and the clipboard watcher speak X11; on a Wayland desktop
  // this runs through XWayland.
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) return Error{"cannot open the display"};
  // WM_CLASS carries the application identifier (which also names the data
  // folder), as the desktop entry's StartupWMClass does, so docks group the
  // window under the entry. Set after gtk_init, which sets it from argv[0].
  gdk_set_program_class(opts.data_dir_name.c_str());
  // The engine's system-wide memory monitor rereads /proc/zoneinfo every
  // second, most of an idle host's CPU time; without it each web process
  // watches its own memory instead. Set before the web context exists, while
  // no other thread runs.
  g_setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", TRUE);
  auto host = std::make_unique<GtkHost>(opts, handler);
  Status status = host->init();
  if (!status.ok()) return status.error();
  return std::unique_ptr<WindowHost>(std::move(host));
}

}  // namespace vemtra::platform
