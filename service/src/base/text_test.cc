/*
 * Unit tests of the text helpers, checking each promise of text.h with concrete inputs: UTF-16
 * lengths, the JavaScript set of trimmed white space, base64 decoding that forgives padding but
 * not stray characters, and the exact shapes of ids, hashes, envelopes and media types.
 */
#include "base/text.h"

#include <gtest/gtest.h>

namespace vemtra::service::text {
namespace {

TEST(Text, LengthsCountUtf16Units) {
  EXPECT_EQ(utf16_length(""), 0u);
  EXPECT_EQ(utf16_length("abc"), 3u);
  EXPECT_EQ(utf16_length("\u00e9\u20ac"), 2u);  // two and three UTF-8 bytes: one unit each
  // U+1F600 lies above U+FFFF, so it counts as two units, and "x" adds one: 3.
  EXPECT_EQ(utf16_length("\U0001F600x"), 3u);   // a surrogate pair
}

TEST(Text, TrimRemovesWhatJavaScriptRemoves) {
  EXPECT_EQ(trim(" \t\n\r\v\f a b \u00a0\u2028\u3000\ufeff"), "a b");
  EXPECT_EQ(trim("\u200bx\u200b"), "\u200bx\u200b");  // zero-width space is not white space
  EXPECT_EQ(trim(" \u2003 "), "");
  EXPECT_EQ(lower("AbC\u00c9"), "abc\u00c9");
}

TEST(Text, Base64DecodingIsTolerantOfPaddingAndStrictAboutCharacters) {
  EXPECT_EQ(decode_base64("QUJD")->size(), 3u);
  EXPECT_EQ(decode_base64("QUI")->size(), 2u);      // padding missing
  EXPECT_EQ(decode_base64("QUI====")->size(), 2u);  // more padding than needed
  // Three characters carry 18 bits, enough for two bytes; the two leftover bits are dropped even
  // though they are not zero.
  EXPECT_EQ(decode_base64("QUJ")->size(), 2u);      // non-zero trailing bits
  // One character holds only 6 bits, less than a byte, so the result is empty rather than nothing.
  EXPECT_EQ(decode_base64("Q")->size(), 0u);
  EXPECT_EQ(decode_base64("QUJDR")->size(), 3u);
  // Space, newline, the URL-safe "-" and "_", padding in the middle and non-ASCII all make the
  // decode fail.
  for (const char* bad : {"QU JD", "QU\nJD", "QU-D", "QU_D", "QU=D", "QU\u00e9"})
    EXPECT_FALSE(decode_base64(bad)) << bad;
  const std::vector<std::uint8_t> bytes = {0, 1, 2, 253, 254, 255, 7};
  EXPECT_EQ(*decode_base64(encode_base64(bytes)), bytes);
  // Seven bytes are two full groups of three (8 characters) and one byte left over (2 characters
  // plus "=="), so 12 characters.
  EXPECT_EQ(encode_base64(bytes), "AAEC/f7/Bw==");
}

TEST(Text, ShapesOfIdsHashesAndEnvelopes) {
  EXPECT_TRUE(is_uuid("7D0C2A4E-8f67-4a4c-9a52-8a1f0d6b2c11"));
  EXPECT_FALSE(is_uuid("7d0c2a4e8f674a4c9a528a1f0d6b2c11"));
  EXPECT_FALSE(is_uuid("7d0c2a4e-8f67-4a4c-9a52-8a1f0d6b2c1g"));
  EXPECT_TRUE(is_h1_hash("h1:" + std::string(64, 'e')));
  EXPECT_FALSE(is_h1_hash("h1:" + std::string(64, 'E')));
  const std::string key(32, '0');
  EXPECT_EQ(envelope_key_id("e2." + key + ".QUJD"), key);
  EXPECT_FALSE(envelope_key_id("e2." + key + ".QUJD ="));
  // Without the dot after the key id the text is not an envelope at all.
  EXPECT_FALSE(envelope_key_id("e2." + key + "QUJD"));
  EXPECT_TRUE(is_mime("application/vnd.ms-excel+xml"));
  EXPECT_FALSE(is_mime("text/plain;charset=utf-8"));
  EXPECT_FALSE(is_mime("text/"));
  EXPECT_TRUE(is_base64_32(std::string(43, 'A') + "="));
  EXPECT_FALSE(is_base64_32(std::string(44, 'A')));
}

}  // namespace
}  // namespace vemtra::service::text
