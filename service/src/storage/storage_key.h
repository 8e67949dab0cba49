// Shapes of the names that reach the disk: storage keys, owners and upload
// ids. Every one of them arrives from outside (API bodies, URL paths), so
// each is checked character by character before any path is built from it;
// a name that passes can never climb out of the store's folders.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vemtra::service::storage {

// A key is "<owner>/<object id>": the owner as the API names it (letters,
// digits, '-' and '_', 1 to 64 characters) and 32 lower-case hex digits.
struct KeyParts {
  std::string owner;
  std::string object_id;
};

// True for 1 to 64 characters of [A-Za-z0-9_-].
bool is_valid_owner(std::string_view owner);

// True for exactly 32 lower-case hexadecimal digits (object and upload ids).
bool is_valid_id(std::string_view id);

// Splits a well-formed key; nullopt for anything else.
std::optional<KeyParts> parse_key(std::string_view key);

// 16 random bytes from the operating system as 32 hex digits.
// REQUIRES: the OpenSSL random generator is usable (it aborts otherwise).
std::string random_id();

}  // namespace vemtra::service::storage
