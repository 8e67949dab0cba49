#include "config/app_config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "common/version.h"

namespace vemtra {
namespace {

// One row per directive, in the order sent: a missing or loosened row is
// the fault each comment names.
TEST(AppConfig, PolicyListsEveryDirectiveInOrder) {
  const std::pair<const char*, const char*> rows[] = {
      {"default-src", "'self'"},  // scripts and workers only from the built-in assets
      {"style-src", "'self' 'unsafe-inline'"},
      {"font-src", "'self' data:"},
      {"img-src", "'self' data: blob: https:"},
      {"media-src", "https: blob:"},
      {"frame-src", "'none'"},    // a foreign page framed inside the window
      {"object-src", "'none'"},   // plug-in content
      {"base-uri", "'none'"},     // an injected <base> redirecting relative URLs
      {"form-action", "'none'"},  // a form posting the password elsewhere
      // no loopback HTTP form of the bridge: nothing serves it
      {"connect-src",
       "'self' vemtra-ipc://localhost https: http://localhost:* http://127.0.0.1:* blob:"},
  };
  std::string expected;
  for (const auto& [name, sources] : rows) {
    if (!expected.empty()) expected += "; ";
    expected += std::string(name) + " " + sources;
  }
  EXPECT_EQ(make_content_security_policy("vemtra-ipc://localhost"), expected);
}

// The version is set once, in CMake's project(); the Client's package must
// not drift from it.
TEST(AppConfig, ClientPackageHasTheSameVersion) {
  std::ifstream in(CLIENT_PACKAGE_JSON);
  ASSERT_TRUE(in) << CLIENT_PACKAGE_JSON;
  const nlohmann::json package = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(package.is_object());
  EXPECT_EQ(package.value("version", ""), kVersion);
}

TEST(AppConfig, BuiltInValues) {
  Result<AppConfig> config = build_app_config();
  ASSERT_TRUE(config.ok()) << config.error().message;
  EXPECT_EQ(config->product_name, "vemtra");
  EXPECT_EQ(config->version, kVersion);
  EXPECT_EQ(config->app_origin(), "vemtra://localhost");
  // The policy admits the very bridge origin the host serves.
  EXPECT_NE(config->content_security_policy.find(" " + config->bridge_origin() + " "),
            std::string::npos);

  const platform::WindowOptions& main = config->main_window;
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.size, (platform::LogicalSize{520, 300}));
  EXPECT_FALSE(main.resizable);
  EXPECT_FALSE(main.decorated);
  EXPECT_TRUE(main.centered);
  EXPECT_EQ(main.background_rgb, 0x000000u);
  EXPECT_FALSE(main.min_size.has_value());
}

}  // namespace
}  // namespace vemtra
