#include "bridge/navigation_policy.h"

#include <string>

namespace vemtra {

bool window_accepts_load(const platform::LoadRequest& load, std::string_view app_origin) {
  const std::string app_prefix = std::string(app_origin) + "/";
  const std::string_view uri = load.uri;
  switch (load.kind) {
    case platform::LoadKind::kNewWindow:
      return false;
    // Nothing of this program is framed (the policy's frame-src is 'none'),
    // so no navigation leaves the app's pages: not even the request goes out.
    case platform::LoadKind::kNavigation:
      return uri.starts_with(app_prefix) || uri.starts_with("about:");
    case platform::LoadKind::kMainFrameResponse:
      return uri.starts_with(app_prefix);
    case platform::LoadKind::kOtherResponse:
      return true;
  }
  return false;
}

}  // namespace vemtra
