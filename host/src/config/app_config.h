// The built-in application configuration: nothing is read at run time.
#pragma once

#include <string>

#include "common/status.h"
#include "platform/window.h"

namespace vemtra {

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;     // names the credential entries and the instance guard
  std::string app_scheme;     // serves the document and its assets
  std::string bridge_scheme;  // carries the host commands
  std::string content_security_policy;
  platform::WindowOptions main_window;

  // "<scheme>://localhost": the only origin the bridge serves.
  std::string app_origin() const { return app_scheme + "://localhost"; }
  std::string bridge_origin() const { return bridge_scheme + "://localhost"; }
};

// The policy of every page the host serves, directive by directive, with the
// bridge's origin admitted for connections.
std::string make_content_security_policy(const std::string& bridge_origin);

// Builds the configuration. Fails when the built-in assets lack the document
// (the Client was not built into the program).
Result<AppConfig> build_app_config();

// The options of the viewer window created by the Client.
platform::WindowOptions viewer_window_options(const std::string& title);

}  // namespace vemtra
