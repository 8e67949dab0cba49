#include "config/app_config.h"

#include <array>
#include <utility>

#include "common/version.h"
#include "config/assets.h"

namespace vemtra {

std::string make_content_security_policy(const std::string& bridge_origin) {
  const std::array<std::pair<const char*, std::string>, 10> directives = {{
      {"default-src", "'self'"},
      {"style-src", "'self' 'unsafe-inline'"},
      {"font-src", "'self' data:"},
      // Pictures of unencrypted files come straight from signed storage URLs.
      {"img-src", "'self' data: blob: https:"},
      {"media-src", "https: blob:"},
      // PDFs are drawn on canvases: nothing is ever framed.
      {"frame-src", "'none'"},
      {"object-src", "'none'"},
      {"base-uri", "'none'"},
      // The sign-in form is sent by script; a form never navigates anywhere.
      {"form-action", "'none'"},
      // A service on this computer may listen on any port; the picture copy
      // reads a decrypted preview back from its blob: URL.
      {"connect-src",
       "'self' " + bridge_origin + " https: http://localhost:* http://127.0.0.1:* blob:"},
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

namespace {

// Both windows: frameless with a shadow, black, centred, focused at start.
platform::WindowOptions frameless_window(std::string label, std::string title,
                                         platform::LogicalSize size, bool resizable) {
  platform::WindowOptions opts;
  opts.label = std::move(label);
  opts.title = std::move(title);
  opts.url = "index.html";
  opts.size = size;
  opts.resizable = resizable;
  opts.decorated = false;
  opts.shadow = true;
  opts.centered = true;
  opts.focused = true;
  opts.background_rgb = 0x000000;
  return opts;
}

}  // namespace

Result<AppConfig> build_app_config() {
  if (resolve_asset(embedded_assets(), "index.html") == nullptr) {
    return Error{"the built-in assets hold no /index.html"};
  }
  AppConfig config;
  config.product_name = "vemtra";
  config.version = kVersion;
  config.identifier = "app.vemtra.desktop";
  config.app_scheme = "vemtra";
  config.bridge_scheme = "vemtra-ipc";
  config.content_security_policy = make_content_security_policy(config.bridge_origin());

  // The size of the Client's welcome screen; the Client resizes it later.
  config.main_window = frameless_window("main", config.product_name, {520, 300}, false);
  return config;
}

platform::WindowOptions viewer_window_options(const std::string& title) {
  platform::WindowOptions viewer = frameless_window("viewer", title, {960, 720}, true);
  viewer.min_size = platform::LogicalSize{420, 320};
  return viewer;
}

}  // namespace vemtra
