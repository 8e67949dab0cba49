#include "platform/windows/icons.h"

#include <climits>

namespace vemtra::platform::windows {
namespace {

// A PNG's width from its IHDR chunk; 0 when the bytes are not a PNG.
int png_width(std::span<const std::uint8_t> png) {
  constexpr std::size_t kWidthOffset = 16;
  if (png.size() < kWidthOffset + 4 || png[1] != 'P' || png[2] != 'N' || png[3] != 'G') return 0;
  return (png[kWidthOffset] << 24) | (png[kWidthOffset + 1] << 16) | (png[kWidthOffset + 2] << 8) |
         png[kWidthOffset + 3];
}

}  // namespace

HICON icon_of_size(std::span<const IconImage> pictures, int size) {
  const IconImage* best = nullptr;
  int best_width = INT_MAX;
  int largest_width = 0;
  const IconImage* largest = nullptr;
  for (const IconImage& picture : pictures) {
    const int width = picture.size > 0 ? picture.size : png_width(picture.png);
    if (width >= size && width < best_width) {
      best = &picture;
      best_width = width;
    }
    if (width > largest_width) {
      largest = &picture;
      largest_width = width;
    }
  }
  if (best == nullptr) best = largest;
  if (best == nullptr) return nullptr;
  // Icons may hold PNG data since Windows Vista (format version 3).
  return CreateIconFromResourceEx(const_cast<PBYTE>(best->png.data()),
                                  static_cast<DWORD>(best->png.size()), TRUE, 0x00030000, size,
                                  size, LR_DEFAULTCOLOR);
}

}  // namespace vemtra::platform::windows
