// Which loads a window accepts. A window shows the app's own document and
// nothing else; its frames may show https: and about: pages, and nothing
// reaches the bridge scheme, files or other schemes by navigation. Pure.
#pragma once

#include <string_view>

#include "platform/window.h"

namespace vemtra {

// True when `load` may go ahead in a window of the app served from
// `app_origin` ("<scheme>://localhost").
//   kNewWindow: never.
//   kNavigation: the app's pages, https: and about: URIs.
//   kMainFrameResponse: the app's pages only. Navigations cannot tell a frame
//     from the main frame, responses can: a page that sends the window
//     elsewhere has that load dropped before anything of it runs.
//   kOtherResponse: always (frames were checked as navigations).
bool window_accepts_load(const platform::LoadRequest& load, std::string_view app_origin);

}  // namespace vemtra
