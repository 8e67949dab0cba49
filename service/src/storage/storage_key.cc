/*
 * Checks the text of owners and ids and builds or splits "<owner>/<id>" keys from them. parse_key
 * splits at the first slash and accepts the key only when both halves pass is_valid_owner and
 * is_valid_id. random_id fills 16 bytes from the OpenSSL generator and hex-encodes them.
 * key_belongs_to reuses parse_key, so a key that fails the shape check matches no owner.
 */
#include "storage_key.h"

#include <openssl/rand.h>

#include <array>
#include <cstdlib>

#include "common/posix_file.h"
#include "object_store.h"

namespace vemtra::service::storage {
namespace {

constexpr std::size_t kMaxOwnerLength = 64;
constexpr std::size_t kIdLength = 32;

bool is_owner_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

bool is_valid_owner(std::string_view owner) {
  if (owner.empty() || owner.size() > kMaxOwnerLength) return false;
  for (char c : owner) {
    if (!is_owner_char(c)) return false;
  }
  return true;
}

bool is_valid_id(std::string_view id) {
  if (id.size() != kIdLength) return false;
  for (char c : id) {
    if (!is_lower_hex(c)) return false;
  }
  return true;
}

std::optional<KeyParts> parse_key(std::string_view key) {
  // Only the first slash splits; any later slash ends up in the id, which then fails the hex
  // check, so "a/b/c" is refused.
  const auto slash = key.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto owner = key.substr(0, slash);
  const auto object_id = key.substr(slash + 1);
  if (!is_valid_owner(owner) || !is_valid_id(object_id)) return std::nullopt;
  return KeyParts{std::string(owner), std::string(object_id)};
}

std::string random_id() {
  // kIdLength / 2 = 16 bytes, each written as two hex digits, giving the 32 digits is_valid_id
  // demands.
  std::array<unsigned char, kIdLength / 2> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    // No randomness means no unguessable keys; serving on would be unsafe.
    std::abort();
  }
  return encode_hex(bytes);
}

bool key_belongs_to(const std::string& key, const std::string& owner) {
  const auto parts = parse_key(key);
  // The owner must match exactly: "alic" or "alice/" against key "alice/..." both give false.
  return parts.has_value() && parts->owner == owner;
}

}  // namespace vemtra::service::storage
