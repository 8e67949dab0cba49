/*
 * Tests for the shared UTF-8 helpers. Most tests run a table of cases through the functions and
 * attach each case's `fault` text to a failing expectation, so a failure names the rule it broke.
 * The tables cover repair of invalid bytes, counting scalars and UTF-16 units, the round trip
 * through UTF-16 with lone surrogates, the two white-space sets, and trimming with each set.
 */
#include "common/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vemtra::utf8 {
namespace {

// Each case is traced through decode_front. "\xC0\xAF": 0xC0 never leads, so it is one replacement
// of length 1, and the lone 0xAF is a second. "\xED\xA0\x80": after 0xED the first continuation
// may only reach 0x9F, so 0xA0 stops it at length 1, and 0xA0 and 0x80 then give one replacement
// each, three in all. "\xE2\x82" runs out at i == 2 and is a single replacement of length 2.
TEST(Utf8, InvalidSequencesBecomeOneReplacementPerMaximalSubpart) {
  struct Case {
    std::string input;
    std::string expected;
    const char* fault;
  };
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
    // The input counts as valid exactly when repair leaves it unchanged, so each row's expected
    // text also decides the validity check.
    EXPECT_EQ(is_valid_utf8(c.input), c.input == c.expected) << c.fault;
  }
}

TEST(Utf8, CountsScalarsAndUtf16Units) {
  // The four scalars take 1 + 2 + 3 + 4 = 10 bytes.
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a é € 😀
  EXPECT_EQ(count_scalar_values(text), 4u);
  // U+1F600 is above U+FFFF and counts as two units, so 1 + 1 + 1 + 2 = 5.
  EXPECT_EQ(utf16_length(text), 5u);
}

TEST(Utf8, Utf16RoundTripAndUnpairedSurrogates) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a é € 😀
  // For U+1F600, v = 0xF600; the high unit is 0xD800 + (v >> 10) = 0xD83D and the low unit is
  // 0xDC00 + (v & 0x3FF) = 0xDE00.
  EXPECT_EQ(to_utf16(text), u"a\u00E9\u20AC\U0001F600");
  EXPECT_EQ(from_utf16(to_utf16(text), false), text);
  EXPECT_EQ(to_utf16("\xFF"), u"\uFFFD") << "invalid UTF-8 must not pass through as a unit";

  struct Case {
    std::u16string units;
    const char* lossy;
    const char* fault;
  };
  // In the last case the first 0xD83D is followed by another high unit, so it is replaced; the
  // second 0xD83D pairs with 0xDE00.
  const Case cases[] = {
      {u"a\xD83D", "a\xEF\xBF\xBD", "a high surrogate at the end"},
      {std::u16string{0xDE00, u'b'}, "\xEF\xBF\xBD\x62", "a low surrogate without its high one"},
      {u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80", "only the last high one pairs"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(from_utf16(c.units, true), c.lossy) << c.fault;
    // Without `lossy`, any lone surrogate refuses the whole text, even when other parts would
    // convert.
    EXPECT_EQ(from_utf16(c.units, false), std::nullopt) << c.fault;
  }
}

TEST(Utf8, TheTwoWhiteSpaceSetsDifferOnlyWhereTheirStandardsDo) {
  struct Case {
    char32_t scalar;
    bool unicode;
    bool javascript;
    const char* fault;
  };
  // The rows include the only two points where the sets differ, U+0085 and U+FEFF, so any change
  // to either predicate shows up here.
  const Case cases[] = {
      {U'\t', true, true, "tab"},
      {U'\v', true, true, "vertical tab"},
      {U' ', true, true, "space"},
      {U'\u00A0', true, true, "no-break space"},
      {U'\u2028', true, true, "line separator"},
      {U'\u3000', true, true, "ideographic space"},
      {U'\u0085', true, false, "next line is White_Space but not JavaScript's"},
      {U'\uFEFF', false, true, "byte order mark is JavaScript's but not White_Space"},
      {U'\u200B', false, false, "zero width space is neither"},
      {U'x', false, false, "a letter"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_unicode_white_space(c.scalar), c.unicode) << c.fault;
    EXPECT_EQ(is_javascript_white_space(c.scalar), c.javascript) << c.fault;
  }
}

TEST(Utf8, TrimsOnlyTheGivenSetAtEitherEnd) {
  EXPECT_EQ(trim("\xC2\xA0\t a b\xE3\x80\x80\xE2\x80\xA8", is_unicode_white_space), "a b");
  EXPECT_EQ(trim("\xE2\x80\x8Bx\xE2\x80\x8B", is_unicode_white_space), "\xE2\x80\x8Bx\xE2\x80\x8B");
  EXPECT_EQ(trim(" \n\r ", is_unicode_white_space), "");
  // Under White_Space the leading U+FEFF (EF BB BF) stays and the trailing U+0085 (C2 85) goes;
  // the next check expects the reverse.
  EXPECT_EQ(trim("\xEF\xBB\xBF"
                 "a\xC2\x85",
                 is_unicode_white_space),
            "\xEF\xBB\xBF"
            "a");
  EXPECT_EQ(trim("\xEF\xBB\xBF"
                 "a\xC2\x85",
                 is_javascript_white_space),
            "a\xC2\x85");
  // An invalid byte is not white space and stays.
  EXPECT_EQ(trim(" \xFF ", is_javascript_white_space), "\xFF");
}

}  // namespace
}  // namespace vemtra::utf8
