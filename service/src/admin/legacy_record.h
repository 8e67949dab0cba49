// The old passphrase record: an account key wrapped under a key derived
// from a passphrase, as accounts kept it before device pairing existed.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "base/result.h"

namespace vemtra::service::admin {

inline constexpr std::uint32_t kDefaultLegacyIterations = 600'000;

// {salt, wrappedKey, iterations}: a random 16-byte salt; the key-encryption
// key is PBKDF2-HMAC-SHA-256 of the NFKC form of the passphrase (not
// trimmed); wrappedKey is nonce (12 bytes) ‖ AES-256-GCM of the 32 key bytes
// ‖ tag, all in base64. Fails for a key that is not 32 bytes of base64 and
// for iterations outside 100,000 … 10,000,000.
Result<nlohmann::json> make_legacy_record(const std::string& key_base64,
                                          const std::string& passphrase, std::uint32_t iterations);

// The inverse, for checking: the 32 key bytes in base64, or an error when
// the passphrase does not match.
Result<std::string> open_legacy_record(const nlohmann::json& record, const std::string& passphrase);

}  // namespace vemtra::service::admin
