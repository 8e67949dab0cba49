/*
 * Table-driven tests pin parse_range against a 100-byte object and an empty one, the exact text
 * content_disposition produces for ASCII, UTF-8 and hostile names, and which media types survive
 * safe_media_type. Each failing expectation prints the case's description and input.
 */
#include "http_fields.h"

#include <gtest/gtest.h>

namespace vemtra::service::storage {
namespace {

using Kind = RangeRequest::Kind;

TEST(ParseRange, CasesAgainstAHundredByteObject) {
  struct Case {
    const char* header;
    Kind kind;
    std::uint64_t first, last;
    const char* fault;
  };
  const Case cases[] = {
      {"bytes=0-9", Kind::kPart, 0, 9, "plain range"},
      {"bytes=90-", Kind::kPart, 90, 99, "open end runs to the last byte"},
      {"bytes=-10", Kind::kPart, 90, 99, "suffix counts from the end"},
      {"bytes=-500", Kind::kPart, 0, 99, "suffix longer than the object is the whole object"},
      {"bytes=50-5000", Kind::kPart, 50, 99, "end past the object is cut, not refused"},
      {"bytes=99-99", Kind::kPart, 99, 99, "last byte alone"},
      {"bytes=100-", Kind::kUnsatisfiable, 0, 0, "start at the size is past the end"},
      {"bytes=100-200", Kind::kUnsatisfiable, 0, 0, "start past the end"},
      {"bytes=-0", Kind::kUnsatisfiable, 0, 0, "empty suffix"},
      {"bytes=9-0", Kind::kWhole, 0, 0, "reversed range is invalid, so ignored"},
      {"bytes=0-1,5-6", Kind::kWhole, 0, 0, "several ranges are not served piecewise"},
      {"items=0-9", Kind::kWhole, 0, 0, "unknown unit is ignored"},
      {"bytes=a-9", Kind::kWhole, 0, 0, "junk start"},
      {"bytes=0-9x", Kind::kWhole, 0, 0, "junk end"},
      {"bytes=99999999999999999999-", Kind::kWhole, 0, 0, "overflowing number"},
      {"bytes=", Kind::kWhole, 0, 0, "no range at all"},
  };
  for (const auto& c : cases) {
    const auto r = parse_range(c.header, 100);
    EXPECT_EQ(r.kind, c.kind) << c.fault << ": " << c.header;
    // Offsets are compared only for partial answers; for the other kinds first and last are not
    // checked.
    if (c.kind == Kind::kPart) {
      EXPECT_EQ(r.first, c.first) << c.fault;
      EXPECT_EQ(r.last, c.last) << c.fault;
    }
  }
}

TEST(ParseRange, EmptyObjectSatisfiesNoRange) {
  // With size 0, last becomes 0 and the start check 0 >= 0 makes even an open range unsatisfiable.
  // A suffix hits the size == 0 check instead.
  EXPECT_EQ(parse_range("bytes=0-", 0).kind, Kind::kUnsatisfiable);
  EXPECT_EQ(parse_range("bytes=-1", 0).kind, Kind::kUnsatisfiable);
}

TEST(ContentDisposition, QuotesAsciiAndAddsUtf8FormOtherwise) {
  struct Case {
    const char* disposition;
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"attachment", "report.pdf", R"(attachment; filename="report.pdf")"},
      {"inline", "", "inline"},
      {"attachment", "caf\xC3\xA9.txt",
       R"(attachment; filename="caf_.txt"; filename*=UTF-8''caf%C3%A9.txt)"},
      // A quote or CR/LF in a name must not end the value or the header.
      {"attachment", "a\"b\r\nX-Evil: 1",
       R"(attachment; filename="a_b__X-Evil: 1"; filename*=UTF-8''a%22b%0D%0AX-Evil%3A%201)"},
      {"inline", "100%.png", R"(inline; filename="100_.png"; filename*=UTF-8''100%25.png)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(content_disposition(c.disposition, c.name), c.expected);
  }
}

TEST(SafeMediaType, KeepsPlainTypesOnly) {
  EXPECT_EQ(safe_media_type("image/png"), "image/png");
  EXPECT_EQ(safe_media_type("application/vnd.ms-excel"), "application/vnd.ms-excel");
  // Parameters, a missing side of the slash, a second slash, a space and CR/LF each fall back.
  for (const char* bad : {"text/html; charset=utf-8", "text", "/png", "image/", "a/b/c",
                          "te xt/plain", "text/plain\r\nX: y"}) {
    EXPECT_EQ(safe_media_type(bad), "application/octet-stream") << bad;
  }
  // 300 letters exceed the 255-character limit even though every character is allowed.
  EXPECT_EQ(safe_media_type(std::string(300, 'a') + "/b"), "application/octet-stream");
}

}  // namespace
}  // namespace vemtra::service::storage
