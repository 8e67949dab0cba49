/*
 * Tests the crypto wrappers against published vector files for PBKDF2 and AES-256-GCM, and checks
 * the password, token, UUID and SHA-256 helpers by their properties and one known digest.
 */
#include "base/crypto.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "common/posix_file.h"

namespace vemtra::service::crypto {
namespace {

nlohmann::json vectors(const char* name) {
  std::ifstream in(std::string(VEMTRA_SERVICE_TESTDATA) + "/" + name);
  return nlohmann::json::parse(in);
}

// Reads two hex digits at a time; a trailing odd digit is ignored and an empty string gives no
// bytes.
Bytes unhex(const std::string& s) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < s.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
  return out;
}

std::string hex(const Bytes& b) { return encode_hex(b); }

TEST(Crypto, Pbkdf2MatchesPublishedVectors) {
  const auto all = vectors("pbkdf2-hmac-sha256.json");
  // The exact count of seven makes a truncated or wrong vector file fail instead of passing on
  // fewer cases.
  ASSERT_EQ(all["vectors"].size(), 7u);
  for (const auto& v : all["vectors"]) {
    const auto password = unhex(v["password"].get<std::string>());
    const auto dk = pbkdf2_sha256(
        std::string(password.begin(), password.end()), unhex(v["salt"].get<std::string>()),
        v["iterations"].get<std::uint32_t>(), v["dkLen"].get<std::size_t>());
    EXPECT_EQ(hex(dk), v["dk"]) << v["name"];
  }
}

TEST(Crypto, AesGcmMatchesPublishedVectorsAndRejectsAlteredOnes) {
  // The published decrypt cases all carry associated data, which the wrap
  // never uses; the encrypt cases without it are opened back, and altered.
  int checked = 0;
  const auto all = vectors("aes-256-gcm.json");
  for (const auto& v : all["encrypt"]) {
    if (!v["aad"].get<std::string>().empty()) continue;
    const auto plaintext = unhex(v["plaintext"]);
    auto sealed = aes256gcm_seal(unhex(v["key"]), unhex(v["iv"]), plaintext);
    EXPECT_EQ(hex(sealed), v["ciphertext"].get<std::string>() + v["tag"].get<std::string>())
        << v["name"];
    EXPECT_EQ(aes256gcm_open(unhex(v["key"]), unhex(v["iv"]), sealed), plaintext) << v["name"];
    // Flipping the top bit of the last tag byte must make opening fail.
    sealed.back() ^= 0x80;
    EXPECT_FALSE(aes256gcm_open(unhex(v["key"]), unhex(v["iv"]), sealed)) << v["name"];
    ++checked;
  }
  // At least two cases without associated data must have run, so a file that lacks them cannot
  // pass with nothing checked.
  EXPECT_GE(checked, 2);
}

TEST(Crypto, PasswordsTokensAndIds) {
  const auto hash = hash_password("correct horse");
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u);
  EXPECT_TRUE(verify_password("correct horse", hash));
  // A trailing space must not verify, so the password is compared in full.
  EXPECT_FALSE(verify_password("correct horse ", hash));
  EXPECT_NE(hash_password("correct horse"), hash);  // salted
  EXPECT_TRUE(text::is_lower_hex(new_token(), 64));
  EXPECT_NE(new_token(), new_token());
  const auto id = new_uuid();
  EXPECT_TRUE(text::is_uuid(id));
  // Position 14 holds the version digit that new_uuid forces to 4.
  EXPECT_EQ(id[14], '4');
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace vemtra::service::crypto
