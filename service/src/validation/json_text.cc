/*
 * Measures how deeply a JSON text nests with one linear scan that skips string contents, and only
 * hands the text to nlohmann's parser when that depth is at most kMaxJsonDepth. The parser
 * therefore never recurses over a document nested deeper than that.
 */
#include "validation/json_text.h"

namespace vemtra::service::validation {

std::size_t json_depth(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  // The loop stops as soon as the deepest level passes `limit`, so a text opening millions of
  // brackets costs only limit+1 of them. The value returned is then limit+1, which is enough for
  // the caller's comparison.
  for (std::size_t i = 0; i < text.size() && deepest <= limit; ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // A backslash skips the character after it, so an escaped quote cannot end the string
        // early.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

std::optional<nlohmann::json> parse_json(std::string_view text) {
  if (json_depth(text, kMaxJsonDepth) > kMaxJsonDepth) return std::nullopt;
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

}  // namespace vemtra::service::validation
