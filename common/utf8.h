// UTF-8 decoding, encoding and measuring shared by the host and the service,
// and the two sets of white space they trim. Inputs that claim to be UTF-8
// come from outside (clipboard owners, headers, request bodies), so every
// decoder here survives any byte sequence.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vemtra::utf8 {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// One step of decoding: the scalar value at the front of the input and the
// number of bytes it took. An invalid sequence decodes as
// kReplacementCharacter spanning its maximal invalid subpart (the WHATWG
// Encoding Standard's UTF-8 decoder), so the step is always at least 1.
struct Decoded {
  char32_t scalar;
  std::size_t length;
  bool valid;
};

// REQUIRES: !bytes.empty()
inline Decoded decode_front(std::string_view bytes) {
  const auto byte_at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte_at(0);
  if (lead < 0x80) return {lead, 1, true};

  std::size_t needed = 0;
  char32_t scalar = 0;
  // The bounds of the first continuation byte exclude overlong forms,
  // surrogates and values above U+10FFFF in one check.
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
    scalar = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    scalar = lead & 0x0F;
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    scalar = lead & 0x07;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    return {kReplacementCharacter, 1, false};
  }

  for (std::size_t i = 1; i <= needed; ++i) {
    if (i >= bytes.size()) return {kReplacementCharacter, i, false};
    const unsigned char b = byte_at(i);
    if (b < lower || b > upper) return {kReplacementCharacter, i, false};
    lower = 0x80;
    upper = 0xBF;
    scalar = (scalar << 6) | (b & 0x3F);
  }
  return {scalar, needed + 1, true};
}

// Calls visit(scalar, byte_offset, byte_length) for every scalar value of
// `bytes`, invalid sequences as kReplacementCharacter.
template <typename Visit>
void for_each_scalar(std::string_view bytes, Visit&& visit) {
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    const Decoded d = decode_front(bytes.substr(offset));
    visit(d.scalar, offset, d.length);
    offset += d.length;
  }
}

inline bool is_valid_utf8(std::string_view bytes) {
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    const Decoded d = decode_front(bytes.substr(offset));
    if (!d.valid) return false;
    offset += d.length;
  }
  return true;
}

inline void append_utf8(std::string& out, char32_t scalar) {
  if (scalar < 0x80) {
    out.push_back(static_cast<char>(scalar));
  } else if (scalar < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else if (scalar < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  }
}

// `bytes` with each invalid sequence replaced by U+FFFD.
inline std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for_each_scalar(bytes,
                  [&](char32_t scalar, std::size_t, std::size_t) { append_utf8(out, scalar); });
  return out;
}

inline std::size_t count_scalar_values(std::string_view bytes) {
  std::size_t count = 0;
  for_each_scalar(bytes, [&](char32_t, std::size_t, std::size_t) { ++count; });
  return count;
}

// Number of UTF-16 code units the text takes (2 for scalars above U+FFFF),
// the length JavaScript gives a string.
inline std::size_t utf16_length(std::string_view bytes) {
  std::size_t units = 0;
  for_each_scalar(
      bytes, [&](char32_t scalar, std::size_t, std::size_t) { units += scalar > 0xFFFF ? 2 : 1; });
  return units;
}

// The Unicode White_Space property (PropList.txt): what the host trims from
// clipboard texts and file names.
inline bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// What JavaScript's String.prototype.trim removes (ECMAScript WhiteSpace and
// LineTerminator): the service trims as the Client does, so both agree on
// every limit. Unlike White_Space it holds U+FEFF and not U+0085.
inline bool is_javascript_white_space(char32_t c) {
  return (c != 0x85 && is_unicode_white_space(c)) || c == 0xFEFF;
}

// `bytes` without the scalars `is_space` accepts at either end.
template <typename IsSpace>
std::string_view trim(std::string_view bytes, IsSpace&& is_space) {
  std::size_t begin = bytes.size();
  std::size_t end = 0;
  for_each_scalar(bytes, [&](char32_t scalar, std::size_t offset, std::size_t length) {
    if (is_space(scalar)) return;
    if (begin == bytes.size()) begin = offset;
    end = offset + length;
  });
  if (begin == bytes.size()) return bytes.substr(0, 0);
  return bytes.substr(begin, end - begin);
}

// `bytes` as UTF-16 code units, invalid sequences as U+FFFD.
inline std::u16string to_utf16(std::string_view bytes) {
  std::u16string units;
  units.reserve(bytes.size());
  for_each_scalar(bytes, [&](char32_t scalar, std::size_t, std::size_t) {
    if (scalar > 0xFFFF) {
      const char32_t v = scalar - 0x10000;
      units += static_cast<char16_t>(0xD800 + (v >> 10));
      units += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
      units += static_cast<char16_t>(scalar);
    }
  });
  return units;
}

// UTF-16 code units as UTF-8. An unpaired surrogate becomes U+FFFD when
// `lossy`; otherwise the whole text is refused (an empty optional).
inline std::optional<std::string> from_utf16(std::u16string_view units, bool lossy) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      append_utf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (high || low) {
      if (!lossy) return std::nullopt;
      append_utf8(out, kReplacementCharacter);
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

}  // namespace vemtra::utf8
