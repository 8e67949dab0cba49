/*
 * Checks the legacy record round trip: a random 32-byte key wrapped under the NFKC form of a
 * passphrase opens under either Unicode spelling, and is refused for a trailing space, one flipped
 * wrapped byte or too few iterations.
 */
#include "admin/legacy_record.h"

#include <gtest/gtest.h>

#include "base/crypto.h"
#include "base/text.h"

namespace vemtra::service::admin {
namespace {

TEST(LegacyRecord, WrapsTheKeyUnderTheNfkcPassphrase) {
  const std::string key = text::encode_base64(crypto::random_bytes(32));
  auto record = make_legacy_record(key, "caf\u00e9", 100'000);
  ASSERT_TRUE(record.ok());
  // 12 nonce bytes, 32 key bytes and a 16-byte tag make 60 bytes, which is 80 characters of
  // base64.
  EXPECT_EQ((*record)["wrappedKey"].get<std::string>().size(), 80u);
  EXPECT_EQ(*open_legacy_record(*record, "caf\u00e9"), key);
  EXPECT_EQ(*open_legacy_record(*record, "cafe\u0301"), key);  // decomposed form
  EXPECT_EQ(open_legacy_record(*record, "caf\u00e9 ").error().message,
            "That passphrase doesn't match");
  auto altered = *record;
  auto wrapped = *text::decode_base64(altered["wrappedKey"].get<std::string>());
  // Byte 20 lies past the 12-byte nonce, inside the ciphertext, so the GCM tag no longer matches.
  wrapped[20] ^= 1;
  altered["wrappedKey"] = text::encode_base64(wrapped);
  EXPECT_FALSE(open_legacy_record(altered, "caf\u00e9").ok());
  // 99,999 is one below the 100,000 floor.
  EXPECT_FALSE(make_legacy_record(key, "x", 99'999).ok());
  EXPECT_FALSE(make_legacy_record("c2hvcnQ=", "x", 100'000).ok());
}

}  // namespace
}  // namespace vemtra::service::admin
