// The window host on GTK 3 + WebKitGTK: one web context for all windows (so
// local storage and its change events are shared), the app scheme for the
// built-in assets, the bridge scheme and the bulk road for host commands,
// and the creation of each window with its web view.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <vector>

#include "platform/linux/bulk_road.h"
#include "platform/linux/gobject_ptr.h"
#include "platform/linux/gtk_web_window.h"
#include "platform/linux/scheme_requests.h"
#include "platform/window.h"
#include "platform/window_list.h"

namespace vemtra::platform {
namespace {

class GtkHost final : public WindowHost {
 public:
  GtkHost(const WindowHostOptions& opts, WebHandler& handler) : opts_(opts), handler_(handler) {}

  Status init();

  Result<Window*> create_window(const WindowOptions& opts) override;
  Window* find_window(std::string_view label) override { return windows_.find(label); }
  Window* find_window(std::uint64_t id) override { return windows_.find(id); }
  std::vector<Window*> windows() override { return windows_.windows(); }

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

 private:
  GtkWebWindow* window_of(WebKitWebView* view) {
    return windows_.find_if([view](const GtkWebWindow& w) { return w.web_view() == view; });
  }
  WebKitWebView* make_web_view(const WindowOptions& opts);
  std::unique_ptr<GtkWebWindow> make_window(std::uint64_t id, const WindowOptions& opts);

  static void on_app_request(WebKitURISchemeRequest* request, gpointer self);
  static void on_bridge_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self);

  WindowHostOptions opts_;
  WebHandler& handler_;
  std::string app_origin_;
  WebKitWebContext* context_ = nullptr;  // lives as long as the process
  WindowList<GtkWebWindow> windows_;
  int status_ = 0;
};

Status GtkHost::init() {
  app_origin_ = opts_.app_scheme + "://localhost";
  const std::string data_dir = std::string(g_get_user_data_dir()) + "/" + opts_.data_dir_name;
  const std::string cache_dir = std::string(g_get_user_cache_dir()) + "/" + opts_.data_dir_name;
  GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  context_ = webkit_web_context_new_with_website_data_manager(data.get());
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
  // The bulk road's web process end; without it pages use the bridge scheme alone.
  const std::string extensions = bulk_road_extension_dir();
  if (!extensions.empty() && g_file_test(extensions.c_str(), G_FILE_TEST_IS_DIR)) {
    webkit_web_context_set_web_extensions_directory(context_, extensions.c_str());
    webkit_web_context_set_web_extensions_initialization_user_data(
        context_, g_variant_new_string(app_origin_.c_str()));
    webkit_web_context_add_path_to_sandbox(context_, extensions.c_str(), TRUE);
  }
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

// A floating reference, taken by the window the view is added to.
WebKitWebView* GtkHost::make_web_view(const WindowOptions& opts) {
  // Every window's document learns its label before any script of its own runs.
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  gchar* label_json = g_strescape(opts.label.c_str(), nullptr);
  const std::string label_script = std::string("window.__vemtraLabel=\"") + label_json + "\";";
  g_free(label_json);
  WebKitUserScript* script =
      webkit_user_script_new(label_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content.get(), script);
  webkit_user_script_unref(script);

  // The windows show only this program's own pages; a player the user
  // opened plays at once, sound included.
  GObjectPtr<WebKitWebsitePolicies> policies(
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
  // Windows after the first share its web process: one process for both
  // windows is most of the memory a second window would cost.
  if (GtkWebWindow* first = windows_.first()) {
    return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", first->web_view(),
                                        "user-content-manager", content.get(), "website-policies",
                                        policies.get(), nullptr));
  }
  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings.get(), FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
  return WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "settings", settings.get(),
                   "user-content-manager", content.get(), "website-policies", policies.get(),
                   "is-controlled-by-automation", opts_.allow_automation ? TRUE : FALSE, nullptr));
}

// The window with its view, not shown yet and loading nothing.
std::unique_ptr<GtkWebWindow> GtkHost::make_window(std::uint64_t id, const WindowOptions& opts) {
  WebKitWebView* view = make_web_view(opts);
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
  if (opts.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), this);
  return std::make_unique<GtkWebWindow>(id, opts, window, view, app_origin_, handler_,
                                        [this](GtkWebWindow& gone) { windows_.remove(gone); });
}

Result<Window*> GtkHost::create_window(const WindowOptions& opts) {
  Result<GtkWebWindow*> created =
      windows_.add(opts.label, [&](std::uint64_t id) { return make_window(id, opts); });
  if (!created.ok()) return created.error();
  GtkWebWindow* window = *created;
  if (opts.min_size) (void)window->set_min_size(opts.min_size);

  const std::string url = app_origin_ + "/" + opts.url;
  webkit_web_view_load_uri(window->web_view(), url.c_str());
  gtk_widget_show_all(GTK_WIDGET(window->gtk_window()));
  if (opts.focused) (void)window->set_focus();
  return static_cast<Window*>(window);
}

void GtkHost::on_app_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* host = static_cast<GtkHost*>(self);
  finish_scheme_request(request,
                        host->handler_.serve_asset(webkit_uri_scheme_request_get_path(request)));
}

void GtkHost::on_bridge_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* host = static_cast<GtkHost*>(self);
  GtkWebWindow* window = host->window_of(webkit_uri_scheme_request_get_web_view(request));
  if (window == nullptr) {
    finish_scheme_request(request, HttpResponse{403, "text/plain", {}, "forbidden"});
    return;
  }
  // Kept until answered, which may be after this returns.
  auto pending = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(
      WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
  host->handler_.handle_bridge(*window, read_bridge_request(request),
                               [pending](HttpResponse response) {
                                 finish_scheme_request(pending->get(), std::move(response));
                               });
}

gboolean GtkHost::on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer self) {
  auto* host = static_cast<GtkHost*>(self);
  GtkWebWindow* window = host->window_of(view);
  if (window == nullptr) return FALSE;
  return serve_bulk_message(view, message, host->app_origin_,
                            [host, window](BridgeRequest request, Responder respond) {
                              host->handler_.handle_bridge(*window, std::move(request),
                                                           std::move(respond));
                            })
             ? TRUE
             : FALSE;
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
                     GtkWebWindow* first = host->windows_.first();
                     return first == nullptr ? nullptr : first->web_view();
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
