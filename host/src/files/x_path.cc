/*
 * Decodes the x-path header into a UTF-8 path. decode_x_path_header refuses an absent header or
 * any byte other than tab or printable ASCII. percent_decode_lossy then turns each valid escape
 * into its byte and repairs the result as UTF-8.
 */
#include "files/x_path.h"

#include "text/unicode_text.h"

namespace vemtra {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_header_byte(char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); }

}  // namespace

std::string percent_decode_lossy(std::string_view encoded) {
  std::string bytes;
  bytes.reserve(encoded.size());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    // An escape needs two characters after the "%", so a "%4" at the very end is copied as it
    // stands.
    const bool escape = encoded[i] == '%' && i + 2 < encoded.size();
    const int high = escape ? hex_value(encoded[i + 1]) : -1;
    const int low = escape ? hex_value(encoded[i + 2]) : -1;
    if (high >= 0 && low >= 0) {
      bytes.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      bytes.push_back(encoded[i]);
    }
  }
  return text::to_valid_utf8(bytes);
}

Result<std::string> decode_x_path_header(const std::optional<std::string>& header) {
  if (!header) return Error{"missing x-path header"};
  for (const char c : *header) {
    if (!is_header_byte(c)) return Error{"missing x-path header"};
  }
  return percent_decode_lossy(*header);
}

}  // namespace vemtra
