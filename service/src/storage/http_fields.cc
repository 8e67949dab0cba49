/*
 * Builds and checks download header values. Unreadable input falls back to serving the whole
 * object or to application/octet-stream rather than to an error, and only a start at or past the
 * size yields a 416 verdict.
 */
#include "http_fields.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "text_codec.h"

namespace vemtra::service::storage {
namespace {

constexpr std::string_view kOctetStream = "application/octet-stream";
constexpr std::size_t kMaxMediaType = 255;

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<std::uint64_t> parse_digits(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Every character must be a digit. A sign, trailing junk or a value above 2^64-1 gives nullopt.
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return value;
}

bool is_token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '+' || c == '-';
}

// One '_' for each character that may not stand in a quoted filename:
// controls, quote, backslash, '%' (some agents decode it) and every
// non-ASCII character (continuation bytes are dropped with their lead).
std::string ascii_fallback(std::string_view name) {
  std::string out;
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    // UTF-8 continuation bytes (0x80 to 0xBF) are dropped so each multibyte character leaves one
    // '_'. For example, 'é' is C3 A9: C3 becomes '_' and A9 vanishes.
    if (c >= 0x80 && c < 0xC0) continue;
    const bool plain = c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '%';
    out.push_back(plain ? ch : '_');
  }
  return out;
}

}  // namespace

RangeRequest parse_range(std::string_view header, std::uint64_t size) {
  RangeRequest whole;
  header = trim(header);
  constexpr std::string_view kUnit = "bytes=";
  if (header.substr(0, kUnit.size()) != kUnit) return whole;
  const auto spec = trim(header.substr(kUnit.size()));
  if (spec.find(',') != std::string_view::npos) return whole;
  const auto dash = spec.find('-');
  if (dash == std::string_view::npos) return whole;
  const auto first_text = trim(spec.substr(0, dash));
  const auto last_text = trim(spec.substr(dash + 1));

  RangeRequest unsatisfiable{RangeRequest::Kind::kUnsatisfiable, 0, 0};
  if (first_text.empty()) {
    // "-N": the last N bytes.
    const auto suffix = parse_digits(last_text);
    if (!suffix) return whole;
    // With size 100, '-10' gives length min(10,100)=10 and the span 90..99, while '-500' is
    // clipped to 100 and covers 0..99.
    if (*suffix == 0 || size == 0) return unsatisfiable;
    const auto length = std::min(*suffix, size);
    return {RangeRequest::Kind::kPart, size - length, size - 1};
  }
  const auto first = parse_digits(first_text);
  if (!first) return whole;
  // An open end runs to the last byte. For an empty object last is 0, but the start check below
  // then answers unsatisfiable.
  std::uint64_t last = size == 0 ? 0 : size - 1;
  if (!last_text.empty()) {
    const auto given = parse_digits(last_text);
    // A reversed pair is rejected before clipping, so '9-0' is ignored, while '50-5000' on 100
    // bytes becomes 50..99.
    if (!given || *given < *first) return whole;
    last = std::min(*given, last);
  }
  if (*first >= size) return unsatisfiable;
  return {RangeRequest::Kind::kPart, *first, last};
}

std::string content_disposition(std::string_view disposition, std::string_view file_name) {
  std::string out(disposition);
  if (file_name.empty()) return out;
  const auto fallback = ascii_fallback(file_name);
  out += "; filename=\"" + fallback + "\"";
  // The starred form is added only when the fallback differs, that is, when some byte was replaced
  // or dropped.
  if (fallback != file_name) out += "; filename*=UTF-8''" + percent_encode(file_name);
  return out;
}

std::string safe_media_type(std::string_view type) {
  const auto slash = type.find('/');
  if (type.size() > kMaxMediaType || slash == std::string_view::npos || slash == 0 ||
      slash + 1 == type.size()) {
    return std::string(kOctetStream);
  }
  for (std::size_t i = 0; i < type.size(); ++i) {
    // Only the first slash is exempt, so a second '/', as in 'a/b/c', fails the token check.
    if (i != slash && !is_token_char(type[i])) return std::string(kOctetStream);
  }
  return std::string(type);
}

}  // namespace vemtra::service::storage
