/*
 * Checks the UTF-8 helpers that unicode_text.h re-exports: repair of ill-formed sequences, scalar
 * and UTF-16 unit counts, UTF-16 round trips in lossy and strict modes, and White_Space trimming.
 */
#include "text/unicode_text.h"

#include <gtest/gtest.h>

namespace vemtra::text {
namespace {

TEST(UnicodeText, InvalidSequencesBecomeOneReplacementPerMaximalSubpart) {
  struct Case {
    std::string input;
    std::string expected;
    const char* fault;
  };
  // "\xED\xA0\x80" would be a surrogate, so no prefix of it is valid and each of its three bytes
  // gets its own U+FFFD; "\xE2\x82" is a valid prefix cut short and becomes one.
  const Case cases[] = {
      {"a\xC3\xA9z", "a\xC3\xA9z", "valid two-byte text must pass unchanged"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "a scalar above U+FFFF must pass"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", "overlong '/' must not decode to '/'"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "surrogates are not scalars"},
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
       "values above U+10FFFF are invalid"},
      {"\xE2\x82", "\xEF\xBF\xBD", "a truncated sequence is one replacement"},
      {"\xE2\x82x", "\xEF\xBF\xBDx", "the byte that breaks a sequence is kept"},
      {"\xFF", "\xEF\xBF\xBD", "bytes that never start a sequence"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_valid_utf8(c.input), c.expected) << c.fault;
    // Valid input is exactly the input that repair leaves unchanged, so validity is checked
    // against that equality.
    EXPECT_EQ(is_valid_utf8(c.input), c.input == c.expected) << c.fault;
  }
}

TEST(UnicodeText, CountsScalarsAndUtf16Units) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a é € 😀
  // Four scalars, but U+1F600 needs a surrogate pair, so there are 1 + 1 + 1 + 2 = 5 UTF-16 units.
  EXPECT_EQ(count_scalar_values(text), 4u);
  EXPECT_EQ(utf16_length(text), 5u);
}

TEST(UnicodeText, Utf16RoundTripAndUnpairedSurrogates) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a é € 😀
  EXPECT_EQ(to_utf16(text), u"a\u00E9\u20AC\U0001F600");
  EXPECT_EQ(from_utf16(to_utf16(text), false), text);
  EXPECT_EQ(to_utf16("\xFF"), u"\uFFFD") << "invalid UTF-8 must not pass through as a unit";

  struct Case {
    std::u16string units;
    const char* lossy;
    const char* fault;
  };
  // Lossy mode (true) puts U+FFFD in place of each unpaired surrogate; strict mode (false) rejects
  // the whole text with nullopt. In the third case the first D83D is followed by another high
  // surrogate, so only the second one pairs with DE00.
  const Case cases[] = {
      {u"a\xD83D", "a\xEF\xBF\xBD", "a high surrogate at the end"},
      {std::u16string{0xDE00, u'b'}, "\xEF\xBF\xBD\x62", "a low surrogate without its high one"},
      {u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80", "only the last high one pairs"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(from_utf16(c.units, true), c.lossy) << c.fault;
    EXPECT_EQ(from_utf16(c.units, false), std::nullopt) << c.fault;
  }
}

TEST(UnicodeText, TrimsEveryWhiteSpaceCharacterButNotOthers) {
  // U+00A0, U+3000 and U+2028 are White_Space; U+200B (zero width space) is not.
  EXPECT_EQ(trim_white_space("\xC2\xA0\t a b\xE3\x80\x80\xE2\x80\xA8"), "a b");
  // U+200B is not White_Space, so trimming keeps it.
  EXPECT_EQ(trim_white_space("\xE2\x80\x8B"), "\xE2\x80\x8B");
  // Text made only of white space trims to empty.
  EXPECT_EQ(trim_white_space(" \n\r "), "");
}

}  // namespace
}  // namespace vemtra::text
