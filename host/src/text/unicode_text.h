// UTF-8 helpers of the host's text rules: file names, the x-path header,
// clipboard texts and credential limits. The decoder is the one the service
// uses too; the host trims the Unicode White_Space set.
#pragma once

#include <string_view>

#include "common/utf8.h"

namespace vemtra::text {

using utf8::append_utf8;
using utf8::count_scalar_values;
using utf8::decode_front;
using utf8::Decoded;
using utf8::for_each_scalar;
using utf8::from_utf16;
using utf8::is_valid_utf8;
using utf8::kReplacementCharacter;
using utf8::to_utf16;
using utf8::to_valid_utf8;
using utf8::utf16_length;

// `bytes` without White_Space at either end.
inline std::string_view trim_white_space(std::string_view bytes) {
  return utf8::trim(bytes, utf8::is_unicode_white_space);
}

}  // namespace vemtra::text
