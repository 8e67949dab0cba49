/*
 * Wraps a 32-byte key under a passphrase and unwraps it again. The passphrase is NFKC-normalised,
 * then stretched with PBKDF2-SHA256 over a fresh 16-byte salt into an AES-256-GCM key that seals
 * the key. The record stores the salt, the iteration count and a wrappedKey holding the 12-byte
 * nonce followed by the sealed bytes. open_legacy_record reads those three fields back and
 * reverses the steps.
 */
#include "admin/legacy_record.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "base/crypto.h"
#include "base/text.h"

namespace vemtra::service::admin {
namespace {

constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kKeyBytes = 32;

// NFKC makes differently composed spellings of the same passphrase derive the same key.
Result<std::string> nfkc(const std::string& utf8) {
  UErrorCode status = U_ZERO_ERROR;
  const auto* normalizer = icu::Normalizer2::getNFKCInstance(status);
  if (U_FAILURE(status)) return ApiError{500, "Unicode normalisation is unavailable", "internal"};
  const auto normalized = normalizer->normalize(icu::UnicodeString::fromUTF8(utf8), status);
  if (U_FAILURE(status)) return bad_request("The passphrase is not valid text");
  std::string out;
  normalized.toUTF8String(out);
  return out;
}

Result<crypto::Bytes> key_encryption_key(const std::string& passphrase, const crypto::Bytes& salt,
                                         std::uint32_t iterations) {
  auto normalized = nfkc(passphrase);
  if (!normalized) return normalized.error();
  return crypto::pbkdf2_sha256(*normalized, salt, iterations, kKeyBytes);
}

}  // namespace

Result<nlohmann::json> make_legacy_record(const std::string& key_base64,
                                          const std::string& passphrase, std::uint32_t iterations) {
  const auto key = text::decode_base64(key_base64);
  if (!key || key->size() != kKeyBytes) return bad_request("--key must be 32 bytes in base64");
  // The iteration count must be between 100000 and 10000000, inclusive.
  if (iterations < 100'000 || iterations > 10'000'000) {
    return bad_request("--iterations must be between 100000 and 10000000");
  }
  const auto salt = crypto::random_bytes(kSaltBytes);
  auto kek = key_encryption_key(passphrase, salt, iterations);
  if (!kek) return kek.error();
  // The random nonce starts the wrapped buffer and the sealed bytes are appended after it;
  // open_legacy_record splits them at 12 bytes.
  auto wrapped = crypto::random_bytes(kNonceBytes);
  const auto sealed = crypto::aes256gcm_seal(*kek, wrapped, *key);
  wrapped.insert(wrapped.end(), sealed.begin(), sealed.end());
  return nlohmann::json{{"salt", text::encode_base64(salt)},
                        {"wrappedKey", text::encode_base64(wrapped)},
                        {"iterations", iterations}};
}

Result<std::string> open_legacy_record(const nlohmann::json& record,
                                       const std::string& passphrase) {
  // nlohmann's at() throws if a field is missing.
  const auto salt = text::decode_base64(record.at("salt").get<std::string>());
  const auto wrapped = text::decode_base64(record.at("wrappedKey").get<std::string>());
  // A buffer shorter than the nonce can't be split into nonce and sealed bytes.
  if (!salt || !wrapped || wrapped->size() < kNonceBytes) return bad_request("Invalid base64");
  auto kek = key_encryption_key(passphrase, *salt, record.at("iterations").get<std::uint32_t>());
  if (!kek) return kek.error();
  const crypto::Bytes nonce(wrapped->begin(), wrapped->begin() + kNonceBytes);
  const crypto::Bytes sealed(wrapped->begin() + kNonceBytes, wrapped->end());
  const auto key = crypto::aes256gcm_open(*kek, nonce, sealed);
  // A wrong passphrase and altered record bytes both fail authentication here and get the same
  // message.
  if (!key) return bad_request("That passphrase doesn't match");
  return text::encode_base64(*key);
}

}  // namespace vemtra::service::admin
