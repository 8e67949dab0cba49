// The rules that turn a name the Client gives into a file name that is safe
// on every desktop system, and pick a name nobody else is using.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vemtra {

inline constexpr std::string_view kPartSuffix = ".part";

// The safe form of `name`: control characters (U+0000-U+001F,
// U+007F-U+009F), bidirectional controls (U+061C, U+200E, U+200F,
// U+202A-U+202E, U+2066-U+2069) and any of <>:"/\|?* become "_"; White_Space
// is trimmed at both ends; trailing full stops and spaces are removed; an
// empty result becomes "file"; a leading full stop becomes "_"; then at most 200 scalar values and
// 200 bytes are kept (at a scalar boundary), so that the name, a " (n)" and ".part" always fit a
// 255-byte file-name limit. Invalid UTF-8 reads as U+FFFD.
std::string safe_file_name(std::string_view name);

// "stem (n).ext", split at the last full stop unless that is the first
// character: "report.pdf" -> "report (1).pdf", ".env" -> ".env (1)".
std::string numbered_file_name(std::string_view name, unsigned n);

// The first of `name`, "name (1)", "name (2)", ... for which is_taken
// answers false. Callers treat a name as taken when the file or its ".part"
// exists.
std::string free_file_name(std::string_view name,
                           const std::function<bool(const std::string&)>& is_taken);

}  // namespace vemtra
