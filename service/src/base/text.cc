/*
 * Holds the service's text checks and conversions: ASCII character classes, validators for emails,
 * UUIDs, hex, e2 envelopes, h1 hashes, MIME types and device keys, a base64 codec, and strict
 * decimal parsing. The character classes are ASCII-only, so any byte of a multibyte UTF-8
 * character fails them. The base64 validators and the codec share kAlphabet and kDecode, so they
 * accept the same characters.
 */
#include "base/text.h"

#include <array>
#include <charconv>

#include "common/utf8.h"

namespace vemtra::service::text {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_lower_hex_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); }

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte maps to -1 except the 64 alphabet characters, which map to their 6-bit values; '='
// stays at -1, so padding is handled by the callers.
constexpr std::array<int, 256> make_decode_table() {
  std::array<int, 256> table{};
  for (auto& v : table) v = -1;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  return table;
}
constexpr auto kDecode = make_decode_table();

bool is_base64_char(char c) { return kDecode[static_cast<unsigned char>(c)] >= 0; }

}  // namespace

std::size_t utf16_length(std::string_view s) { return utf8::utf16_length(s); }

std::string trim(std::string_view s) {
  return std::string(utf8::trim(s, utf8::is_javascript_white_space));
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool is_email(std::string_view s) {
  // Any ".." is refused before the split. The split is at the last '@', and since the local part's
  // allowed characters exclude '@', an earlier '@' fails too.
  if (s.find("..") != std::string_view::npos) return false;
  const auto at = s.rfind('@');
  if (at == std::string_view::npos || at == 0) return false;
  const auto local = s.substr(0, at);
  for (char c : local) {
    if (!is_alnum(c) && c != '_' && c != '\'' && c != '+' && c != '-' && c != '.') return false;
  }
  if (local.front() == '.' || local.back() == '.' || local.back() == '\'') return false;
  // Domain: labels "[A-Z0-9][A-Z0-9-]*." one or more times, then [A-Z]{2,}.
  const auto domain = s.substr(at + 1);
  const auto last_dot = domain.rfind('.');
  if (last_dot == std::string_view::npos) return false;
  const auto tld = domain.substr(last_dot + 1);
  if (tld.size() < 2) return false;
  for (char c : tld) {
    if (!is_alpha(c)) return false;
  }
  std::size_t label_start = 0;
  // The loop runs through the last dot so that dot closes the final label; a dot at a label's
  // start means an empty label, as in "a@.co", where i == label_start == 0.
  for (std::size_t i = 0; i <= last_dot; ++i) {
    if (domain[i] == '.') {
      if (i == label_start) return false;
      label_start = i + 1;
    } else if (i == label_start ? !is_alnum(domain[i])
                                : !(is_alnum(domain[i]) || domain[i] == '-')) {
      return false;
    }
  }
  return true;
}

bool is_uuid(std::string_view s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Dashes sit at 8, 13, 18 and 23; hex of either case is accepted elsewhere, and no version
    // digit is checked.
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : !is_hex(s[i])) return false;
  }
  return true;
}

bool is_lower_hex(std::string_view s, std::size_t count) {
  if (s.size() != count) return false;
  for (char c : s) {
    if (!is_lower_hex_char(c)) return false;
  }
  return true;
}

bool is_e2_envelope(std::string_view s) {
  // The shortest form is "e2.", 32 lower-case hex digits, "." and one base64 character: 37
  // characters, with the dot at index 35.
  if (s.size() < 3 + 32 + 1 + 1 || s.substr(0, 3) != "e2." || s[35] != '.') return false;
  if (!is_lower_hex(s.substr(3, 32), 32)) return false;
  std::size_t i = 36;
  const std::size_t body_start = i;
  while (i < s.size() && is_base64_char(s[i])) ++i;
  if (i == body_start) return false;
  while (i < s.size() && s[i] == '=') ++i;
  return i == s.size();
}

std::optional<std::string> envelope_key_id(std::string_view s) {
  if (!is_e2_envelope(s)) return std::nullopt;
  return std::string(s.substr(3, 32));
}

bool is_h1_hash(std::string_view s) {
  return s.size() == 67 && s.substr(0, 3) == "h1:" && is_lower_hex(s.substr(3), 64);
}

bool is_mime(std::string_view s) {
  const auto slash = s.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == s.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    // Only the first slash is skipped, so a second '/' fails the character check.
    if (i == slash) continue;
    if (!is_alnum(c) && c != '_' && c != '.' && c != '+' && c != '-') return false;
  }
  return true;
}

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view s) {
  while (!s.empty() && s.back() == '=') s.remove_suffix(1);
  std::vector<std::uint8_t> out;
  out.reserve(s.size() * 3 / 4);
  std::uint32_t bits = 0;
  int pending = 0;
  for (char c : s) {
    const int v = kDecode[static_cast<unsigned char>(c)];
    if (v < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      out.push_back(static_cast<std::uint8_t>((bits >> pending) & 0xFF));
    }
  }
  return out;
}

std::string encode_base64(const std::uint8_t* data, std::size_t size) {
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  for (std::size_t i = 0; i < size; i += 3) {
    const std::uint32_t n = (static_cast<std::uint32_t>(data[i]) << 16) |
                            (i + 1 < size ? static_cast<std::uint32_t>(data[i + 1]) << 8 : 0) |
                            (i + 2 < size ? static_cast<std::uint32_t>(data[i + 2]) : 0);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    // For a final group of one byte, the third and fourth characters are '='; for a final group of
    // two bytes, only the fourth is.
    out += i + 1 < size ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < size ? kAlphabet[n & 63] : '=';
  }
  return out;
}

bool is_base64_32(std::string_view s) {
  // 32 bytes encode to 43 characters plus one '=', hence the length 44 and the padding at index
  // 43.
  if (s.size() != 44 || s[43] != '=') return false;
  for (std::size_t i = 0; i < 43; ++i) {
    if (!is_base64_char(s[i])) return false;
  }
  return true;
}

bool is_device_public_key(std::string_view s) {
  constexpr std::size_t kKemBytes = 1216;
  constexpr std::size_t kDhBytes = 32;
  const auto dot = s.find('.');
  // The first part is the text before the first dot and the second is the text between the first
  // and second dots. Without a dot, the second part is empty, decodes to no bytes and fails the
  // 32-byte check.
  const auto kem_text = s.substr(0, dot);
  std::string_view dh_text;
  if (dot != std::string_view::npos) {
    dh_text = s.substr(dot + 1);
    dh_text = dh_text.substr(0, dh_text.find('.'));
  }
  const auto kem = decode_base64(kem_text);
  const auto dh = decode_base64(dh_text);
  return kem && dh && kem->size() == kKemBytes && dh->size() == kDhBytes;
}

std::optional<double> parse_decimal(std::string_view s) {
  if (s.empty()) return std::nullopt;
  double value = 0;
  // The fixed format takes no exponent, and the end check refuses trailing text, so "1e3" and "2x"
  // both answer nothing.
  const auto [end, ec] =
      std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::fixed);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace vemtra::service::text
