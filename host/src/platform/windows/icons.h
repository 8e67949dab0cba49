// Window and tray icons from the program's PNG pictures.
#pragma once

#include <windows.h>

#include <span>

#include "platform/window.h"

namespace vemtra::platform::windows {

// The picture closest to `size` pixels (the smallest one that is at least
// that big), as an icon the caller destroys with DestroyIcon; nullptr when
// there is none or it cannot be read.
HICON icon_of_size(std::span<const IconImage> pictures, int size);

}  // namespace vemtra::platform::windows
