/*
 * Builds the program's fixed settings: the content security policy text, the main window options
 * and the viewer window options. build_app_config fails only when the embedded assets lack
 * index.html, the page both windows load.
 */
#include "lib/app_config.h"

#include <array>
#include <utility>

#include "lib/assets.h"

namespace vemtra {

// Joins the seven directives as "name sources" pairs separated by "; " in array order, e.g.
// "default-src 'self'; style-src 'self' 'unsafe-inline'; ...".
std::string make_content_security_policy(const std::string& bridge_origin,
                                          const std::string& bridge_http_origin) {
  const std::array<std::pair<const char*, std::string>, 7> directives = {{
      {"default-src", "'self'"},
      {"style-src", "'self' 'unsafe-inline'"},
      {"font-src", "'self' data:"},
      {"img-src", "'self' data: blob: https:"},
      {"media-src", "https: blob:"},
      {"frame-src", "https:"},
      // A service on this computer may listen on any port.
      {"connect-src", "'self' " + bridge_origin + " " + bridge_http_origin +
                          " https: http://localhost:* http://127.0.0.1:*"},
  }};
  std::string csp;
  for (const auto& [name, sources] : directives) {
    if (!csp.empty()) csp += "; ";
    csp += name;
    csp += ' ';
    csp += sources;
  }
  return csp;
}

Result<AppConfig> build_app_config() {
  // Checked before anything is filled in, so a missing page comes back as an Error instead of a
  // config.
  if (resolve_asset(embedded_assets(), "index.html") == nullptr) {
    return Error{"the built-in assets hold no /index.html"};
  }
  AppConfig config;
  config.product_name = "vemtra";
  config.version = "0.2.0";
  config.identifier = "app.vemtra.desktop";
  config.app_scheme = "vemtra";
  config.bridge_scheme = "vemtra-ipc";
  config.bridge_http_origin = "http://ipc.localhost";
  config.content_security_policy =
      make_content_security_policy(config.bridge_origin(), config.bridge_http_origin);

  platform::WindowOptions& main = config.main_window;
  main.label = "main";
  main.title = "vemtra";
  main.url = "index.html";
  main.size = {520, 300};
  main.resizable = false;
  main.decorated = false;
  main.shadow = true;
  main.centered = true;
  main.focused = true;
  main.background_rgb = 0x000000;
  return config;
}

platform::WindowOptions viewer_window_options(const std::string& title) {
  platform::WindowOptions viewer;
  viewer.label = "viewer";
  viewer.title = title;
  viewer.url = "index.html";
  viewer.size = {960, 720};
  // Unlike the main window, the viewer is resizable, so it gets a minimum size of 420 by 320.
  viewer.min_size = platform::LogicalSize{420, 320};
  viewer.resizable = true;
  viewer.decorated = false;
  viewer.shadow = true;
  viewer.centered = true;
  viewer.focused = true;
  viewer.background_rgb = 0x000000;
  return viewer;
}

}  // namespace vemtra
