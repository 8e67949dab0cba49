// The picture the Windows fixture puts on the clipboard, known to the test
// that reads it back: a PNG signature and then a pattern that is not
// repeated within 251 bytes, so a lost or shifted byte shows.
#pragma once

#include <cstddef>
#include <string>

namespace vemtra::platform::windows {

inline constexpr const wchar_t* kPictureSetEvent = L"vemtra-fixture-picture-set";
inline constexpr const wchar_t* kPictureDoneEvent = L"vemtra-fixture-picture-done";

inline std::string fixture_picture(std::size_t size) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  png.reserve(size);
  for (std::size_t i = png.size(); i < size; ++i) png.push_back(static_cast<char>(i % 251));
  png.resize(size);
  return png;
}

}  // namespace vemtra::platform::windows
