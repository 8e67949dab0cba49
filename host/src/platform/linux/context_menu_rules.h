// Which items of the web engine's own context menu a field keeps.
#pragma once

#include <webkit2/webkit2.h>

namespace vemtra::platform {

// True for the items that edit text in a field (cut, copy, paste, delete,
// select all, input methods, emoji, spelling); false for everything that
// reaches outside the field: links, pictures, media, downloads, navigation,
// the inspector, custom items and separators.
bool is_text_editing_action(WebKitContextMenuAction action);

}  // namespace vemtra::platform
