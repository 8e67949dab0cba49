/*
 * Exercises the streaming save commands against a temporary home with its own Downloads folder.
 * The x-path header is built with encode_component, the way a page would percent-encode it. Each
 * test follows a begin, append, finish or abort sequence. It then checks the bytes that land, the
 * names chosen, and that paths outside the folder never touch a file.
 */
#include "commands/save_commands.h"

#include <gtest/gtest.h>

#include <cctype>

#include "platform/testing/temp_home.h"

namespace vemtra {
namespace {

namespace fs = std::filesystem;
using testing::bytes_of;
using testing::TempHome;

// What encodeURIComponent makes of a path: everything but unreserved
// characters escaped.
std::string encode_component(const std::string& text) {
  // Each escaped byte becomes '%' followed by two upper-case hex digits, high nibble first. A
  // space (0x20) gives c >> 4 = 2 and c & 15 = 0, so "%20"; '/' gives "%2F".
  static constexpr const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    if (std::isalnum(c) ||
        std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

class SaveCommandsTest : public ::testing::Test {
 protected:
  Status append(const std::string& path, const std::string& chunk) {
    // Bodies here are always sent as raw bytes; the body-kind check is exercised separately below.
    return save_append(downloads_, encode_component(path), true, bytes_of(chunk));
  }

  TempHome home_;
  // The lookup reads home_ only when it is called, so it always names the temporary folder.
  const DownloadsFolder downloads_ = [this] { return Result<fs::path>(home_.downloads()); };
};

TEST_F(SaveCommandsTest, BeginAppendFinishWritesTheFileInOrder) {
  Result<std::string> path = save_begin(downloads_, "r\xC3\xA9sum\xC3\xA9 1.pdf");
  ASSERT_TRUE(path.ok()) << path.error().message;
  EXPECT_EQ(*path, (home_.downloads() / "r\xC3\xA9sum\xC3\xA9 1.pdf").string());
  ASSERT_TRUE(append(*path, "first ").ok());
  // An empty chunk must succeed and add nothing.
  ASSERT_TRUE(append(*path, "").ok());
  ASSERT_TRUE(append(*path, "second").ok());
  EXPECT_FALSE(fs::exists(*path)) << "nothing appears under the final name before finishing";

  Result<std::string> finished = save_finish(downloads_, *path);
  ASSERT_TRUE(finished.ok()) << finished.error().message;
  EXPECT_EQ(*finished, *path);
  EXPECT_EQ(TempHome::read_file(*path), "first second");
  // Only one name remains, so the ".part" file was moved into place rather than left beside the
  // result.
  EXPECT_EQ(home_.download_names().size(), 1u);
}

TEST_F(SaveCommandsTest, BeginThenFinishGivesAnEmptyFile) {
  Result<std::string> path = save_begin(downloads_, "empty.txt");
  ASSERT_TRUE(path.ok());
  ASSERT_TRUE(save_finish(downloads_, *path).ok());
  EXPECT_TRUE(fs::is_regular_file(*path));
  EXPECT_EQ(fs::file_size(*path), 0u);
}

TEST_F(SaveCommandsTest, SavesOfOneNameInterleavedEndInTwoCompleteFiles) {
  Result<std::string> first = save_begin(downloads_, "same.txt");
  // The second begin of the same name must come back with a different final path, so the two saves
  // never share a part.
  Result<std::string> second = save_begin(downloads_, "same.txt");
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_NE(*first, *second) << "two open saves must never share a .part";
  ASSERT_TRUE(append(*first, "one").ok());
  ASSERT_TRUE(append(*second, "two").ok());
  ASSERT_TRUE(append(*first, "ONE").ok());
  // Finishing out of begin order shows that each save is tied only to its own path.
  ASSERT_TRUE(save_finish(downloads_, *second).ok());
  ASSERT_TRUE(save_finish(downloads_, *first).ok());
  EXPECT_EQ(TempHome::read_file(*first), "oneONE");
  EXPECT_EQ(TempHome::read_file(*second), "two");
}

TEST_F(SaveCommandsTest, FinishAnswersTheNextFreeNameWhenTheFileAppeared) {
  Result<std::string> path = save_begin(downloads_, "report.pdf");
  ASSERT_TRUE(path.ok());
  ASSERT_TRUE(append(*path, "new").ok());
  // A file appears under the final name between append and finish. Finish must leave it untouched
  // and use the next free name.
  std::ofstream(*path) << "appeared";
  Result<std::string> finished = save_finish(downloads_, *path);
  ASSERT_TRUE(finished.ok()) << finished.error().message;
  EXPECT_EQ(*finished, (home_.downloads() / "report (1).pdf").string());
  EXPECT_EQ(TempHome::read_file(*path), "appeared");
  EXPECT_EQ(TempHome::read_file(*finished), "new");
}

TEST_F(SaveCommandsTest, AbortRemovesThePartAndLaterAppendsFailWithoutCreatingFiles) {
  Result<std::string> path = save_begin(downloads_, "gone.txt");
  ASSERT_TRUE(path.ok());
  save_abort(downloads_, *path);
  // The text is the system's error for the missing part, and the append does not recreate the
  // part.
  EXPECT_EQ(append(*path, "late").error().message, "No such file or directory");
  EXPECT_FALSE(save_finish(downloads_, *path).ok());
  save_abort(downloads_, *path);  // a second abort is harmless
  EXPECT_TRUE(home_.download_names().empty());
}

TEST_F(SaveCommandsTest, AppendChecksHeaderThenBodyKind) {
  Result<std::string> path = save_begin(downloads_, "h.txt");
  ASSERT_TRUE(path.ok());
  // With no header, the header error wins even though the body is raw. With a valid header, a JSON
  // body is refused before the path is looked at.
  EXPECT_EQ(save_append(downloads_, std::nullopt, true, bytes_of("x")).error().message,
            "missing x-path header");
  EXPECT_EQ(save_append(downloads_, encode_component(*path), false, bytes_of("{}")).error().message,
            "expected raw bytes");
  ASSERT_TRUE(save_finish(downloads_, *path).ok());
  EXPECT_EQ(TempHome::read_file(*path), "") << "refused appends wrote nothing";
}

TEST_F(SaveCommandsTest, PathsOutsideTheDownloadsFolderAreRefusedBeforeAnyEffect) {
  const fs::path outside = home_.root() / "outside.txt";
  // A real part file beside the folder lets the test prove that no refused call writes to, moves
  // or deletes it.
  std::ofstream(outside.string() + ".part") << "victim";
  const std::string downloads = home_.downloads().string();
  for (const std::string& path : std::vector<std::string>{
           outside.string(), downloads + "/../outside.txt", downloads + "/sub/x.txt",
           std::string("outside.txt"), downloads + "/..", downloads}) {
    const Status appended = append(path, "evil");
    ASSERT_FALSE(appended.ok()) << path;
    EXPECT_EQ(appended.error().message, "not a file in the Downloads folder: " + path);
    EXPECT_FALSE(save_finish(downloads_, path).ok()) << path;
    save_abort(downloads_, path);
  }
  EXPECT_EQ(TempHome::read_file(outside.string() + ".part"), "victim");
  // The finish calls must not have moved the outside part into place.
  EXPECT_FALSE(fs::exists(outside));
}

}  // namespace
}  // namespace vemtra
