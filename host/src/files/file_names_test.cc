/*
 * Tests the three file-name rules with GoogleTest: a table of inputs against expected safe names,
 * two length caps, numbering, and the search for a free name. Each table row carries the reason
 * for its rule, and that reason is printed when the row fails, so a broken rule names itself. The
 * length tests check both caps. Plain ASCII names hit the 200-scalar cap, and three-byte
 * characters hit the 200-byte cap. free_file_name is driven by a lambda over a fixed set of taken
 * names.
 */
#include "files/file_names.h"

#include <gtest/gtest.h>

#include <set>

namespace vemtra {
namespace {

TEST(SafeFileName, Rules) {
  struct Case {
    std::string input;
    std::string expected;
    // The reason the rule exists, streamed into the failure message of its row.
    const char* fault;
  };
  // Adjacent literals are split where a hex escape would otherwise swallow the next letter, since
  // b, d and e are hex digits. The NUL row uses the (pointer, 5) constructor because a plain
  // literal would end at the NUL. In " ..env" the space is trimmed first, and then the leading
  // full stop becomes "_".
  const Case cases[] = {
      {"a<b>:c?.txt", "a_b__c_.txt", "reserved characters must not reach the file system"},
      {"x/y\\z|w*\"q", "x_y_z_w__q", "slashes would leave the folder"},
      {std::string("a\0b\x1f\x7f", 5), "a_b__", "C0 controls and DEL"},
      {"a\xC2\x85"
       "b\xC2\x9F",
       "a_b_", "C1 controls (U+0085 is also White_Space)"},
      {"photo\xE2\x80\xAEgpj.exe", "photo_gpj.exe", "right-to-left override disguises a program"},
      {"a\xE2\x80\x8E"
       "b\xE2\x80\x8F"
       "c\xE2\x80\xAA"
       "d\xE2\x81\xA6"
       "e\xE2\x81\xA9",
       "a_b_c_d_e_", "marks, embeddings and isolates at both ends of each range"},
      {"a\xD8\x9C"
       "b",
       "a_b", "the Arabic letter mark reorders a name like the other marks"},
      {"a\xE2\x80\x8D"
       "b\xE2\x81\xAA",
       "a\xE2\x80\x8D"
       "b\xE2\x81\xAA",
       "neighbours of the ranges (zero-width joiner, U+206A) stay"},
      {". . .", "file", "only full stops and spaces"},
      {"", "file", "empty name"},
      {"notes. ", "notes", "trailing full stop and space"},
      {"\xE3\x80\x80report.pdf\xC2\xA0", "report.pdf", "Unicode White_Space trimmed"},
      {"..", "file", "a parent-folder name must never survive"},
      {".bash_profile", "_bash_profile", "a hidden file planted in a home used as Downloads"},
      {" ..env", "_.env", "a leading full stop behind trimmed white space"},
      {"\xFF.txt", "\xEF\xBF\xBD.txt", "invalid UTF-8 becomes U+FFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(safe_file_name(c.input), c.expected) << c.fault;
}

TEST(SafeFileName, KeepsTheFirst200Characters) {
  // 300 one-byte characters are cut at 200 by both caps, and exactly 200 pass whole.
  EXPECT_EQ(safe_file_name(std::string(300, 'a')), std::string(200, 'a'));
  EXPECT_EQ(safe_file_name(std::string(200, 'a')), std::string(200, 'a'));
}

TEST(SafeFileName, StaysWithinTheFileSystemLimitForMultiByteNames) {
  // 150 three-byte characters are 450 bytes: over Linux's 255-byte limit.
  std::string kana;
  // Each U+3042 is three bytes in UTF-8.
  for (int i = 0; i < 150; ++i) kana += "\xE3\x81\x82";
  const std::string safe = safe_file_name(kana);
  // 66 characters end at byte 198. The 67th would end at byte 201, past the 200-byte cap, so the
  // cut lands at 198 and never inside a character.
  EXPECT_EQ(safe.size(), 198u) << "cut at a character boundary at or below 200 bytes";
  EXPECT_EQ(safe, kana.substr(0, 198));
}

TEST(NumberedFileName, SplitsAtTheLastFullStop) {
  EXPECT_EQ(numbered_file_name("report.pdf", 1), "report (1).pdf");
  // Only the last full stop splits, so a double extension is numbered before its final part.
  EXPECT_EQ(numbered_file_name("archive.tar.gz", 1), "archive.tar (1).gz");
  // A full stop at position 0 is not an extension, so the number goes at the end.
  EXPECT_EQ(numbered_file_name(".env", 1), ".env (1)");
  EXPECT_EQ(numbered_file_name("notes", 12), "notes (12)");
}

TEST(FreeFileName, SkipsEveryTakenName) {
  const std::set<std::string> taken = {"report.pdf", "report (1).pdf"};
  auto is_taken = [&](const std::string& name) { return taken.contains(name); };
  // The base name and n=1 are taken, so the loop stops at n=2.
  EXPECT_EQ(free_file_name("report.pdf", is_taken), "report (2).pdf");
  // A name nobody holds comes back unchanged, without a number.
  EXPECT_EQ(free_file_name("other.pdf", is_taken), "other.pdf");
}

}  // namespace
}  // namespace vemtra
