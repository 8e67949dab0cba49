// The x-path request header of save_append: the final path of a save,
// percent-encoded as a URI component.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/status.h"

namespace vemtra {

// Lenient percent-decoding: "%" and two hex digits (either case) become that
// byte, every other byte (a stray "%" included) stays; the bytes are then
// read as UTF-8 with invalid sequences replaced by U+FFFD.
std::string percent_decode_lossy(std::string_view encoded);

// The decoded path, or "missing x-path header" when the header is absent or
// holds a byte other than tab or printable ASCII.
Result<std::string> decode_x_path_header(const std::optional<std::string>& header);

}  // namespace vemtra
