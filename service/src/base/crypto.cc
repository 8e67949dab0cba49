/*
 * Wraps libcrypto and libargon2 in small value-in, value-out functions. random_bytes feeds the
 * UUID, token and salt makers, sha256_hex turns text into hex, Argon2id hashes and checks
 * passwords, and PBKDF2 with AES-256-GCM serves the passphrase wrap. Each OpenSSL cipher context
 * is owned by a unique_ptr whose deleter frees it on every return path.
 */
#include "base/crypto.h"

#include <argon2.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "base/text.h"
#include "common/posix_file.h"

namespace vemtra::service::crypto {
namespace {

// OWASP's minimum for Argon2id: 19 MiB, two passes, one lane.
constexpr std::uint32_t kArgonTime = 2;
// Tied to the header's kPasswordHashMemoryKiB so the memory cost announced there is the one each
// hash uses.
constexpr std::uint32_t kArgonMemoryKiB = kPasswordHashMemoryKiB;
constexpr std::uint32_t kArgonLanes = 1;
constexpr std::size_t kArgonSalt = 16;
constexpr std::size_t kArgonHash = 32;
constexpr std::size_t kGcmTag = 16;

struct CipherCtxDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

}  // namespace

Bytes random_bytes(std::size_t count) {
  Bytes out(count);
  // A zero count never reaches RAND_bytes and yields an empty vector; a failure from RAND_bytes
  // stops the process instead of returning unfilled bytes.
  if (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1) {
    std::fputs("fatal: no randomness available\n", stderr);
    std::abort();
  }
  return out;
}

std::string new_uuid() {
  auto b = random_bytes(16);
  // Forces the version nibble to 4 and the two variant bits to 10; byte 6's high nibble becomes
  // hex digit 12, which after the dashes sits at position 14.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  const auto hex = encode_hex(b);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20);
}

std::string new_token() {
  const auto b = random_bytes(32);
  return encode_hex(b);
}

std::string sha256_hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr);
  return encode_hex({digest, size});
}

std::string hash_password(std::string_view password) {
  const auto salt = random_bytes(kArgonSalt);
  const std::size_t length = argon2_encodedlen(kArgonTime, kArgonMemoryKiB, kArgonLanes, kArgonSalt,
                                               kArgonHash, Argon2_id);
  std::string encoded(length, '\0');
  const int rc = argon2id_hash_encoded(kArgonTime, kArgonMemoryKiB, kArgonLanes, password.data(),
                                       password.size(), salt.data(), salt.size(), kArgonHash,
                                       encoded.data(), encoded.size());
  if (rc != ARGON2_OK) return {};
  // Argon2 ends its text with a NUL; cutting at the first one drops the terminator and any spare
  // room in the buffer argon2_encodedlen sized.
  encoded.resize(encoded.find('\0'));
  return encoded;
}

bool verify_password(std::string_view password, const std::string& encoded) {
  // The parameters and salt are read back from the encoded text, so a hash made with other costs
  // still verifies.
  return argon2id_verify(encoded.c_str(), password.data(), password.size()) == ARGON2_OK;
}

Bytes pbkdf2_sha256(std::string_view password, const Bytes& salt, std::uint32_t iterations,
                    std::size_t length) {
  Bytes out(length);
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                    static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                    static_cast<int>(length), out.data());
  return out;
}

Bytes aes256gcm_seal(const Bytes& key, const Bytes& nonce, const Bytes& plaintext) {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  // GCM adds no padding, so the output is exactly the plaintext's length plus the 16-byte tag,
  // which is written after the ciphertext.
  Bytes out(plaintext.size() + kGcmTag);
  int len = 0;
  EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr);
  EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data());
  EVP_EncryptUpdate(ctx.get(), out.data(), &len, plaintext.data(),
                    static_cast<int>(plaintext.size()));
  int final_len = 0;
  EVP_EncryptFinal_ex(ctx.get(), out.data() + len, &final_len);
  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kGcmTag, out.data() + plaintext.size());
  return out;
}

std::optional<Bytes> aes256gcm_open(const Bytes& key, const Bytes& nonce, const Bytes& sealed) {
  // Anything shorter than a tag cannot be a sealed value; otherwise the last 16 bytes are the tag
  // and the rest is ciphertext.
  if (sealed.size() < kGcmTag) return std::nullopt;
  const std::size_t body = sealed.size() - kGcmTag;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  Bytes out(body);
  int len = 0;
  EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr);
  EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data());
  EVP_DecryptUpdate(ctx.get(), out.data(), &len, sealed.data(), static_cast<int>(body));
  Bytes tag(sealed.end() - kGcmTag, sealed.end());
  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kGcmTag, tag.data());
  int final_len = 0;
  // The tag is checked only in this final call, so on a mismatch the bytes already decrypted into
  // out are discarded and nothing is answered.
  if (EVP_DecryptFinal_ex(ctx.get(), out.data() + len, &final_len) != 1) return std::nullopt;
  return out;
}

}  // namespace vemtra::service::crypto
