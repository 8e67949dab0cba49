// UTF-8 helpers shared by the host's text rules: file names, the x-path
// header, clipboard texts and credential limits. Inputs that claim to be
// UTF-8 come from outside (clipboard owners, headers), so every decoder here
// survives any byte sequence.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vemtra::text {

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
Decoded decode_front(std::string_view bytes);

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

bool is_valid_utf8(std::string_view bytes);

// `bytes` with each invalid sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

void append_utf8(std::string& out, char32_t scalar);

// The Unicode White_Space property (PropList.txt).
bool is_white_space(char32_t scalar);

// `bytes` without White_Space at either end.
std::string_view trim_white_space(std::string_view bytes);

std::size_t count_scalar_values(std::string_view bytes);

// Number of UTF-16 code units the text takes (2 for scalars above U+FFFF).
std::size_t utf16_length(std::string_view bytes);

// `bytes` as UTF-16 code units, invalid sequences as U+FFFD.
std::u16string to_utf16(std::string_view bytes);

// UTF-16 code units as UTF-8. An unpaired surrogate becomes U+FFFD when
// `lossy`; otherwise the whole text is refused (an empty optional).
std::optional<std::string> from_utf16(std::u16string_view units, bool lossy);

}  // namespace vemtra::text
