// The words a closed set of values is written as, in one table per set:
// the enum is what the code passes around, the word is what a request, a
// reply, a URL or a database row holds.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace vemtra::service {

template <typename Enum, std::size_t N>
using Names = std::array<std::pair<Enum, std::string_view>, N>;

// The word of `value`. REQUIRES: `names` lists `value`.
template <typename Enum, std::size_t N>
constexpr std::string_view name_of(const Names<Enum, N>& names, Enum value) {
  for (const auto& [each, name] : names) {
    if (each == value) return name;
  }
  return {};
}

// The value written as `word`, or nothing for a word not in `names`.
template <typename Enum, std::size_t N>
constexpr std::optional<Enum> value_named(const Names<Enum, N>& names, std::string_view word) {
  for (const auto& [each, name] : names) {
    if (name == word) return each;
  }
  return std::nullopt;
}

}  // namespace vemtra::service
