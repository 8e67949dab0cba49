#include "bridge/navigation_policy.h"

#include <gtest/gtest.h>

namespace vemtra {
namespace {

using platform::LoadKind;

constexpr std::string_view kOrigin = "vemtra://localhost";

struct Case {
  LoadKind kind;
  const char* uri;
  bool accepted;
  const char* fault;  // what a wrong answer would let through or break
};

TEST(NavigationPolicy, Table) {
  const Case cases[] = {
      {LoadKind::kNavigation, "vemtra://localhost/index.html", true, "the app's own page refused"},
      {LoadKind::kNavigation, "https://example.org/frame", false,
       "a foreign page framed, or the window sent to a site (the request itself leaks)"},
      {LoadKind::kNavigation, "about:blank", true, "empty frames refused"},
      {LoadKind::kNavigation, "vemtra-ipc://localhost/save_begin", false,
       "a frame reaching the bridge by navigation"},
      {LoadKind::kNavigation, "file:///etc/passwd", false, "local files"},
      {LoadKind::kNavigation, "http://example.org/", false, "plain http"},
      {LoadKind::kNavigation, "vemtra://localhost.evil.org/", false,
       "an origin that only starts like the app's"},
      {LoadKind::kNavigation, "", false, "a load without a URI"},
      {LoadKind::kMainFrameResponse, "vemtra://localhost/index.html", true,
       "the app's document refused"},
      {LoadKind::kMainFrameResponse, "https://example.org/", false,
       "a page sending the window away from the app"},
      {LoadKind::kMainFrameResponse, "about:blank", false, "the window's document emptied"},
      {LoadKind::kOtherResponse, "https://example.org/frame", true,
       "frame contents refused after their navigation was admitted"},
      {LoadKind::kNewWindow, "vemtra://localhost/index.html", false, "pages opening windows"},
      {LoadKind::kNewWindow, "https://example.org/", false, "pages opening windows"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(window_accepts_load({c.kind, c.uri}, kOrigin), c.accepted)
        << c.uri << ": " << c.fault;
  }
}

}  // namespace
}  // namespace vemtra
