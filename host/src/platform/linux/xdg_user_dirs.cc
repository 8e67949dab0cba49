/*
 * Finds the folder a user-dirs.dirs text assigns to one key. find_user_dir cuts the text at
 * newlines and passes each line to parse_line, keeping the last line that yields a path.
 * parse_line walks a string_view with skip_blanks and consume, giving up at the first unexpected
 * character.
 */
#include "platform/linux/xdg_user_dirs.h"

#include <string>

namespace vemtra::platform {

namespace {

std::string_view skip_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// Advances `s` only on a match, so a failed test leaves it unchanged for the next one.
bool consume(std::string_view& s, std::string_view prefix) {
  if (!s.starts_with(prefix)) return false;
  s.remove_prefix(prefix.size());
  return true;
}

std::optional<std::filesystem::path> parse_line(std::string_view line, std::string_view key,
                                                const std::filesystem::path& home) {
  line = skip_blanks(line);
  if (!consume(line, key)) return std::nullopt;
  line = skip_blanks(line);
  if (!consume(line, "=")) return std::nullopt;
  line = skip_blanks(line);
  if (!consume(line, "\"")) return std::nullopt;

  std::string value;
  bool relative_to_home = false;
  if (consume(line, "$HOME")) {
    // "$HOME" must be followed by '/', the closing quote or the end, so "$HOMEX" is refused.
    if (!line.empty() && line.front() != '/' && line.front() != '"') return std::nullopt;
    relative_to_home = true;
  } else if (line.empty() || line.front() != '/') {
    return std::nullopt;
  }
  while (!line.empty() && line.front() != '"') {
    // A backslash makes the next character literal, so \" does not end the value.
    if (line.front() == '\\' && line.size() > 1) line.remove_prefix(1);
    value.push_back(line.front());
    line.remove_prefix(1);
  }
  if (line.empty()) return std::nullopt;  // no closing quote
  if (!relative_to_home) return std::filesystem::path(value);
  std::filesystem::path result = home;
  while (!value.empty() && value.front() == '/') value.erase(0, 1);
  if (!value.empty()) result /= value;
  return result;
}

}  // namespace

std::optional<std::filesystem::path> find_user_dir(std::string_view content, std::string_view key,
                                                   const std::filesystem::path& home) {
  std::optional<std::filesystem::path> found;
  while (!content.empty()) {
    const std::size_t end = content.find('\n');
    const std::string_view line = content.substr(0, end);
    if (auto dir = parse_line(line, key, home)) found = std::move(dir);
    // A last line without a newline gives npos, which consumes the rest.
    content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
  }
  return found;
}

}  // namespace vemtra::platform
