#include "platform/linux/gtk_web_window.h"

#include <gdk/gdkx.h>
// Xlib defines Status as a macro; ours is vemtra::Status.
#undef Status

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/linux/context_menu_rules.h"
#include "platform/linux/gobject_ptr.h"

namespace vemtra::platform {
namespace {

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
constexpr gint64 kRestartQuietUs = gint64{5} * G_USEC_PER_SEC;

// Fields keep the text-editing items; everything else ("open link", "save
// image", "reload", "inspect") would act outside the host's rules.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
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

}  // namespace

GtkWebWindow::GtkWebWindow(std::uint64_t id, const WindowOptions& opts, GtkWindow* window,
                           WebKitWebView* view, std::string app_origin, WebHandler& handler,
                           std::function<void(GtkWebWindow&)> on_destroyed)
    : id_(id),
      label_(opts.label),
      url_(opts.url),
      app_origin_(std::move(app_origin)),
      handler_(handler),
      on_destroyed_(std::move(on_destroyed)),
      window_(window),
      view_(view),
      resizable_(opts.resizable),
      shadow_(window, GTK_WIDGET(view), opts.background_rgb, opts.shadow && !opts.decorated) {
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), this);
  // Each of these may change which window has the focus.
  for (const char* signal : {"notify::is-active", "map", "unmap"}) {
    g_signal_connect_swapped(
        window_, signal, G_CALLBACK(+[](GtkWebWindow* self) { self->check_focus_soon(); }), this);
  }
  if (shadow_.possible()) {
    g_signal_connect(gtk_widget_get_screen(GTK_WIDGET(window_)), "composited-changed",
                     G_CALLBACK(on_composited_changed), this);
  }
  update_shadow(false);

  const int m = shadow_.margin();
  gtk_window_set_default_size(window_, static_cast<int>(opts.size.width) + 2 * m,
                              static_cast<int>(opts.size.height) + 2 * m);
  // With a shadow the window itself is transparent and the shadow paints the
  // background behind the content.
  char rule[64];
  if (shadow_.possible()) {
    std::snprintf(rule, sizeof rule, "window { background-color: transparent; }");
  } else {
    std::snprintf(rule, sizeof rule, "window { background-color: #%06x; }",
                  static_cast<unsigned>(opts.background_rgb & 0xffffff));
  }
  GObjectPtr<GtkCssProvider> css(gtk_css_provider_new());
  gtk_css_provider_load_from_data(css.get(), rule, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_)),
                                 GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

GtkWebWindow::~GtkWebWindow() {
  if (focus_check_ != 0) g_source_remove(focus_check_);
  // The view and the window outlive this object by a moment while GTK
  // destroys them, and may still signal.
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(gtk_widget_get_screen(GTK_WIDGET(window_)), this);
}

Result<bool> GtkWebWindow::is_visible() { return gtk_widget_get_visible(GTK_WIDGET(window_)) != 0; }

Result<bool> GtkWebWindow::is_maximized() { return (state_ & GDK_WINDOW_STATE_MAXIMIZED) != 0; }

Result<double> GtkWebWindow::scale_factor() {
  return gtk_widget_get_scale_factor(GTK_WIDGET(window_));
}

Result<Rect> GtkWebWindow::outer_rect() {
  GdkRectangle r{};
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_))) {
    gdk_window_get_frame_extents(gdk, &r);
  } else {
    gtk_window_get_position(window_, &r.x, &r.y);
    gtk_window_get_size(window_, &r.width, &r.height);
  }
  return visible_part(r);
}

Result<Rect> GtkWebWindow::inner_rect() {
  GdkRectangle r{};
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_))) {
    // Asked of the X server, like outer_rect: GTK's own idea of the size
    // lags behind while the window manager works through a resize, and the
    // frame computed from the two sizes would then be off.
    gdk_window_get_geometry(gdk, nullptr, nullptr, &r.width, &r.height);
    gdk_window_get_origin(gdk, &r.x, &r.y);
  } else {
    gtk_window_get_size(window_, &r.width, &r.height);
  }
  return visible_part(r);
}

Rect GtkWebWindow::visible_part(GdkRectangle r) const {
  const int s = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  const int m = shadow_.margin();
  return Rect{(r.x + m) * s, (r.y + m) * s, (r.width - 2 * m) * s, (r.height - 2 * m) * s};
}

Result<std::optional<Rect>> GtkWebWindow::work_area() {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk == nullptr) return std::optional<Rect>();
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk);
  if (monitor == nullptr) return std::optional<Rect>();
  GdkRectangle a;
  gdk_monitor_get_workarea(monitor, &a);
  const int s = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  return std::optional<Rect>(Rect{a.x * s, a.y * s, a.width * s, a.height * s});
}

Result<std::string> GtkWebWindow::title() {
  const char* t = gtk_window_get_title(window_);
  return std::string(t ? t : "");
}

Status GtkWebWindow::show() {
  gtk_widget_show(GTK_WIDGET(window_));
  return {};
}

Status GtkWebWindow::hide() {
  gtk_widget_hide(GTK_WIDGET(window_));
  return {};
}

Status GtkWebWindow::minimize() {
  gtk_window_iconify(window_);
  return {};
}

Status GtkWebWindow::unminimize() {
  gtk_window_deiconify(window_);
  return {};
}

Status GtkWebWindow::set_focus() {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  // A server time stamp lets the window manager accept the activation.
  const guint32 time =
      gdk && GDK_IS_X11_WINDOW(gdk) ? gdk_x11_get_server_time(gdk) : GDK_CURRENT_TIME;
  gtk_window_present_with_time(window_, time);
  return {};
}

Status GtkWebWindow::focus_web_view() {
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return {};
}

Status GtkWebWindow::toggle_maximize() {
  if (state_ & GDK_WINDOW_STATE_MAXIMIZED) {
    gtk_window_unmaximize(window_);
  } else {
    gtk_window_maximize(window_);
  }
  return {};
}

Status GtkWebWindow::set_title(const std::string& title) {
  gtk_window_set_title(window_, title.c_str());
  return {};
}

Status GtkWebWindow::start_dragging() {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window_, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
  return {};
}

Status GtkWebWindow::request_close() {
  gtk_window_close(window_);
  return {};
}

Status GtkWebWindow::set_outer_rect(const Rect& rect) {
  // A fixed-size window answers a resize with its old size under most
  // window managers, so it is made resizable while it is moved; the end of
  // the animation sets the resizability asked for.
  if (!gtk_window_get_resizable(window_)) gtk_window_set_resizable(window_, TRUE);
  const int s = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  const Rect outer = outer_rect().value();
  const Rect inner = inner_rect().value();
  place(rect.x / s, rect.y / s, (rect.width - (outer.width - inner.width)) / s,
        (rect.height - (outer.height - inner.height)) / s);
  return {};
}

void GtkWebWindow::place(int x, int y, int width, int height) {
  const int m = shadow_.margin();
  width = std::max(1, width) + 2 * m;
  height = std::max(1, height) + 2 * m;
  gtk_window_move(window_, x - m, y - m);
  gtk_window_resize(window_, width, height);
  // GTK keeps a fixed-size window at least as large as its default size.
  gtk_window_set_default_size(window_, width, height);
}

Status GtkWebWindow::set_resizable(bool resizable) {
  resizable_ = resizable;
  gtk_window_set_resizable(window_, resizable ? TRUE : FALSE);
  apply_size_hints();
  return {};
}

Status GtkWebWindow::set_min_size(std::optional<LogicalSize> size) {
  min_size_ = size;
  apply_min_size();
  apply_size_hints();
  return {};
}

void GtkWebWindow::apply_min_size() {
  GdkGeometry geometry{};
  if (!min_size_) {
    gtk_window_set_geometry_hints(window_, nullptr, &geometry, static_cast<GdkWindowHints>(0));
    return;
  }
  const int m = shadow_.margin();
  geometry.min_width = static_cast<int>(min_size_->width) + 2 * m;
  geometry.min_height = static_cast<int>(min_size_->height) + 2 * m;
  gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
}

// A maximised, full-screen or tiled window meets the screen's edges or its
// neighbours and casts no shadow; nor does any window once the compositor
// is gone, since nothing would blend the margin any more.
void GtkWebWindow::update_shadow(bool keep_place) {
  if (!shadow_.possible()) return;
  constexpr int kFilling =
      GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED;
  const bool cast = gdk_screen_is_composited(gtk_widget_get_screen(GTK_WIDGET(window_))) &&
                    (state_ & kFilling) == 0;
  const int margin = cast ? kShadowMargin : 0;
  if (margin == shadow_.margin()) return;
  const bool realized = gtk_widget_get_window(GTK_WIDGET(window_)) != nullptr;
  const int s = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  const Rect outer = outer_rect().value();
  const Rect inner = inner_rect().value();
  shadow_.set_margin(margin);
  apply_min_size();
  if (keep_place && realized) place(outer.x / s, outer.y / s, inner.width / s, inner.height / s);
}

// GTK hands new size hints to the window manager at its next layout pass,
// a frame or more later; resize_window answers once they are in effect, so
// they are handed over now and the X server has them before this returns.
void GtkWebWindow::apply_size_hints() {
  if (!gtk_widget_get_visible(GTK_WIDGET(window_))) return;
  gtk_container_check_resize(GTK_CONTAINER(window_));
  gdk_display_sync(gtk_widget_get_display(GTK_WIDGET(window_)));
}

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

void GtkWebWindow::emit(std::string_view event, std::string_view payload_json) {
  // Only the Client's own document receives events.
  const char* uri = webkit_web_view_get_uri(view_);
  if (uri == nullptr || !g_str_has_prefix(uri, (app_origin_ + "/").c_str())) return;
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

// Focus signals arrive before the X server has settled (a grab, an unmap),
// so the focus is read a moment after the last of them and reported only
// when it changed.
void GtkWebWindow::check_focus_soon() {
  if (focus_check_ != 0) g_source_remove(focus_check_);
  focus_check_ = g_timeout_add(
      kFocusSettleMs,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<GtkWebWindow*>(data);
        self->focus_check_ = 0;
        const bool focused = self->is_focused().value();
        if (focused != self->reported_focus_) {
          self->reported_focus_ = focused;
          self->handler_.on_focus_changed(*self, focused);
        }
        return G_SOURCE_REMOVE;
      },
      this);
}

// The page is loaded again (its state comes back from the service and the
// credential store), marked so the Client tells the user why.
void GtkWebWindow::reload_after_crash(WebKitWebProcessTerminationReason reason) {
  const char* why =
      reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory" : "crashed";
  const gint64 now_us = g_get_monotonic_time();
  if (last_restart_us_ != 0 && now_us - last_restart_us_ < kRestartQuietUs) {
    std::fprintf(stderr, "vemtra: the page of window %s %s again at once; not reloading\n",
                 label_.c_str(), why);
    return;
  }
  last_restart_us_ = now_us;
  std::fprintf(stderr, "vemtra: the page of window %s %s; reloading\n", label_.c_str(), why);
  const std::string url = app_origin_ + "/" + url_ + kRestartedQuery;
  webkit_web_view_load_uri(view_, url.c_str());
}

gboolean GtkWebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer self) {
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
  if (static_cast<GtkWebWindow*>(self)->handler_.accepts_load(load)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void GtkWebWindow::on_web_process_terminated(WebKitWebView*,
                                             WebKitWebProcessTerminationReason reason,
                                             gpointer self) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  static_cast<GtkWebWindow*>(self)->reload_after_crash(reason);
}

gboolean GtkWebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  return window->handler_.on_close_requested(*window) ? TRUE : FALSE;
}

void GtkWebWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  // Taken out first: the call deletes the window, and the function with it.
  const auto destroyed = std::move(window->on_destroyed_);
  destroyed(*window);
}

gboolean GtkWebWindow::on_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  window->state_ = event->new_window_state;
  // The window manager has placed the window for its new state already.
  window->update_shadow(false);
  return FALSE;
}

void GtkWebWindow::on_composited_changed(GdkScreen*, gpointer self) {
  static_cast<GtkWebWindow*>(self)->update_shadow(true);
}

}  // namespace vemtra::platform
