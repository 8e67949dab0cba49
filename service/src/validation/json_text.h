// Reading a request body as JSON without letting its shape cost more than
// its size: nesting is bounded before anything recurses over the document.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace vemtra::service::validation {

// No request body of the API nests deeper than a few levels.
inline constexpr std::size_t kMaxJsonDepth = 64;

// The deepest nesting of arrays and objects in `text`, counted outside
// strings, stopping once it passes `limit`.
std::size_t json_depth(std::string_view text, std::size_t limit);

// `text` parsed, or nullopt when it is not JSON or nests deeper than
// kMaxJsonDepth.
std::optional<nlohmann::json> parse_json(std::string_view text);

}  // namespace vemtra::service::validation
