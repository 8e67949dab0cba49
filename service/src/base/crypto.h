// The few primitives the service needs, over OpenSSL's libcrypto and
// libargon2: randomness from the operating system, SHA-256, password hashing,
// and the PBKDF2 + AES-256-GCM wrap of old passphrase records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemtra::service::crypto {

using Bytes = std::vector<std::uint8_t>;

// `count` bytes from the operating system's random source.
// Aborts the process when no randomness is available: no fallback exists.
Bytes random_bytes(std::size_t count);

// A random (version 4) UUID in lower case.
std::string new_uuid();

// A new bearer token: 32 random bytes as 64 lower-case hex digits.
std::string new_token();

// Lower-case hex of SHA-256 of the text; how tokens are stored.
std::string sha256_hex(std::string_view data);

// What one password hash holds for its whole run: Argon2id's memory cost
// (OWASP's minimum, 19 MiB).
inline constexpr std::uint32_t kPasswordHashMemoryKiB = 19 * 1024;

// Argon2id hash of the password in the PHC text form (salt and parameters
// inside). Empty on failure (out of memory).
std::string hash_password(std::string_view password);

// True when the password matches a hash_password() text.
bool verify_password(std::string_view password, const std::string& encoded);

// PBKDF2-HMAC-SHA-256 (RFC 8018) of `length` bytes.
Bytes pbkdf2_sha256(std::string_view password, const Bytes& salt, std::uint32_t iterations,
                    std::size_t length);

// AES-256-GCM with a 12-byte nonce and no associated data: ciphertext ‖ tag.
Bytes aes256gcm_seal(const Bytes& key, const Bytes& nonce, const Bytes& plaintext);
// The plaintext, or nothing when authentication fails.
std::optional<Bytes> aes256gcm_open(const Bytes& key, const Bytes& nonce, const Bytes& sealed);

}  // namespace vemtra::service::crypto
