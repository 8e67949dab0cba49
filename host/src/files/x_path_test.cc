/*
 * Checks the lenient percent-decoding rules case by case, and which header values
 * decode_x_path_header refuses.
 */
#include "files/x_path.h"

#include <gtest/gtest.h>

namespace vemtra {
namespace {

TEST(PercentDecode, LenientRules) {
  struct Case {
    std::string input;
    std::string expected;
    const char* fault;
  };
  // In "%%41" the first "%" is followed by "%4", which is not two hex digits, so it stays and
  // "%41" still decodes to "A". In "%FF%C3" each lone byte is invalid UTF-8 and becomes EF BF BD.
  const Case cases[] = {
      {"C%3A%5CUsers%5Cx%5CDownloads%5Ca.txt", "C:\\Users\\x\\Downloads\\a.txt",
       "encodeURIComponent output must round-trip"},
      {"%2fhome%2Fx", "/home/x", "hex digits of either case"},
      {"100%", "100%", "a trailing percent sign stays"},
      {"%4", "%4", "one hex digit is not an escape"},
      {"%zz%41", "%zzA", "a bad escape stays and decoding goes on"},
      {"%%41", "%A", "a percent sign before an escape"},
      {"%C3%A9", "\xC3\xA9", "escaped UTF-8 is reassembled"},
      {"%FF%C3", "\xEF\xBF\xBD\xEF\xBF\xBD", "invalid UTF-8 becomes U+FFFD"},
      {"a+b", "a+b", "a plus sign is not a space in a URI component"},
  };
  for (const Case& c : cases) EXPECT_EQ(percent_decode_lossy(c.input), c.expected) << c.fault;
}

TEST(XPathHeader, RefusesMissingOrNonPrintableValues) {
  EXPECT_EQ(decode_x_path_header(std::nullopt).error().message, "missing x-path header");
  EXPECT_EQ(decode_x_path_header(std::string("/a\x7f")).error().message, "missing x-path header");
  EXPECT_EQ(decode_x_path_header(std::string("/a\n")).error().message, "missing x-path header");
  // Bytes of 0x80 and above are refused before decoding, even when they form valid UTF-8; only
  // escaped UTF-8 gets through.
  EXPECT_EQ(decode_x_path_header(std::string("/\xC3\xA9")).error().message,
            "missing x-path header");
  // A tab is accepted and "%20" becomes a space; an empty header is a valid empty path, not a
  // missing one.
  EXPECT_EQ(decode_x_path_header(std::string("/a\tb%20c")).value(), "/a\tb c");
  EXPECT_EQ(decode_x_path_header(std::string("")).value(), "");
}

}  // namespace
}  // namespace vemtra
