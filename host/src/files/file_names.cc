#include "files/file_names.h"

#include <string_view>

#include "text/unicode_text.h"

namespace vemtra {

namespace {

constexpr std::size_t kLongestName = 200;  // scalar values
// Linux file systems limit a name to 255 bytes; this leaves room for " (n)"
// and ".part" after a name of long multi-byte characters.
constexpr std::size_t kLongestNameBytes = 200;
constexpr std::string_view kFallbackName = "file";
constexpr std::string_view kReservedCharacters = "<>:\"/\\|?*";

// Bidirectional controls reorder how a name is shown: "gpj.exe" behind a
// right-to-left override reads as a picture's name.
bool is_bidi_control(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

bool is_replaced(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || is_bidi_control(c) ||
         (c < 0x80 && kReservedCharacters.find(static_cast<char>(c)) != std::string_view::npos);
}

}  // namespace

std::string safe_file_name(std::string_view name) {
  std::string replaced;
  replaced.reserve(name.size());
  text::for_each_scalar(name, [&](char32_t scalar, std::size_t, std::size_t) {
    text::append_utf8(replaced, is_replaced(scalar) ? U'_' : scalar);
  });

  std::string_view trimmed = text::trim_white_space(replaced);
  while (!trimmed.empty() && (trimmed.back() == '.' || trimmed.back() == ' ')) {
    trimmed.remove_suffix(1);
  }
  if (trimmed.empty()) return std::string(kFallbackName);
  // A leading full stop hides the file, and a sender's ".bashrc" must not
  // land as one in a Downloads folder that may be the home folder.
  std::string visible;
  if (trimmed.front() == '.') {
    visible = "_";
    visible += trimmed.substr(1);
    trimmed = visible;
  }

  std::size_t kept_bytes = 0;
  std::size_t kept_scalars = 0;
  text::for_each_scalar(trimmed, [&](char32_t, std::size_t offset, std::size_t length) {
    if (kept_scalars < kLongestName && offset + length <= kLongestNameBytes &&
        kept_bytes == offset) {
      kept_bytes = offset + length;
      ++kept_scalars;
    }
  });
  return std::string(trimmed.substr(0, kept_bytes));
}

std::string numbered_file_name(std::string_view name, unsigned n) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) dot = name.size();
  std::string numbered(name.substr(0, dot));
  numbered += " (" + std::to_string(n) + ")";
  numbered += name.substr(dot);
  return numbered;
}

std::string free_file_name(std::string_view name,
                           const std::function<bool(const std::string&)>& is_taken) {
  std::string candidate(name);
  for (unsigned n = 1; is_taken(candidate); ++n) {
    candidate = numbered_file_name(name, n);
  }
  return candidate;
}

}  // namespace vemtra
