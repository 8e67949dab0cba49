#include "config/app_config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "common/version.h"

namespace vemtra {
namespace {

TEST(AppConfig, PolicyListsEveryDirectiveInOrderWithTheBridgeOrigins) {
  EXPECT_EQ(make_content_security_policy("vemtra-ipc://localhost", "http://ipc.localhost"),
            "default-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self' data:; "
            "img-src 'self' data: blob: https:; media-src https: blob:; frame-src https: blob:; "
            "connect-src 'self' vemtra-ipc://localhost http://ipc.localhost https: "
            "http://localhost:* http://127.0.0.1:* blob:");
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
