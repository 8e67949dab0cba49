// Header fields of storage downloads: the Range request (RFC 9110 §14.2),
// Content-Disposition (RFC 6266 with RFC 8187 for non-ASCII names) and the
// media type written into Content-Type.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vemtra::service::storage {

struct RangeRequest {
  enum class Kind {
    kWhole,          // no Range, or one we ignore (several ranges, bad syntax)
    kPart,           // serve bytes first..last with 206
    kUnsatisfiable,  // answer 416
  };
  Kind kind = Kind::kWhole;
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive, < size
};

// Reads one "bytes=" range against an object of `size` bytes. An end past
// the object is cut to its last byte; a suffix longer than the object means
// the whole object.
RangeRequest parse_range(std::string_view header, std::uint64_t size);

// "inline" or "attachment", with filename (ASCII fallback) and, when the
// name is not plain ASCII, filename* in UTF-8. Control characters, quotes
// and backslashes never reach the quoted fallback.
std::string content_disposition(std::string_view disposition, std::string_view file_name);

// `type` when it reads "type/subtype" made of letters, digits and _ . + -
// (at most 255 characters), else "application/octet-stream".
std::string safe_media_type(std::string_view type);

}  // namespace vemtra::service::storage
