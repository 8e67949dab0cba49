// Small text encodings used in URLs, headers and file names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vemtra::service::storage {

// RFC 3986 percent-encoding of every byte outside the unreserved set
// (ALPHA / DIGIT / "-" / "." / "_" / "~"), with upper-case hex digits.
std::string percent_encode(std::string_view text);

}  // namespace vemtra::service::storage
