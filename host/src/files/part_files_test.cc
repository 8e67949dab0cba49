/*
 * Tests the ".part" rules against a real temporary downloads folder. The cases cover picking a
 * name past leftover files, finishing beside a file that appeared after the claim, appending only
 * to an existing part without following links, and eight threads claiming one name at once. Each
 * test checks the bytes on disk as well as the returned path.
 */
#include "files/part_files.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/testing/temp_home.h"

namespace vemtra {
namespace {

namespace fs = std::filesystem;
using testing::bytes_of;
using testing::TempHome;

// Creates or truncates the file and writes `content`; the stream closes at the end of the
// statement.
void touch(const fs::path& path, const std::string& content = "") {
  std::ofstream(path, std::ios::binary) << content;
}

class PartFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(folder_); }
  TempHome home_;
  // Initialised after home_, which is declared first, so home_ is already constructed when its
  // downloads path is read.
  fs::path folder_ = home_.downloads();
};

TEST_F(PartFilesTest, ALeftOverPartFileCountsAsTaken) {
  touch(folder_ / "report.pdf");
  touch(folder_ / "report (1).pdf.part", "someone else's bytes");
  Result<ClaimedPath> claimed = claim_free_path(folder_, "report.pdf");
  ASSERT_TRUE(claimed.ok()) << claimed.error().message;
  // Both report.pdf and the leftover "report (1).pdf.part" count as taken, so the counter moves on
  // to (2), which goes before the extension.
  EXPECT_EQ(claimed->final_path, folder_ / "report (2).pdf");
  EXPECT_EQ(TempHome::read_file(folder_ / "report (1).pdf.part"), "someone else's bytes")
      << "another save's .part must never be truncated";
}

TEST_F(PartFilesTest, FinishNeverReplacesAFileThatAppearedMeanwhile) {
  Result<ClaimedPath> claimed = claim_free_path(folder_, "a.txt");
  ASSERT_TRUE(claimed.ok());
  ASSERT_TRUE(claimed->part.write_all(bytes_of("mine")).ok());
  // The final name appears only after the claim, so finish_part meets it at rename time and moves
  // on to "a (1).txt".
  touch(folder_ / "a.txt", "theirs");

  Result<fs::path> finished = finish_part(folder_ / "a.txt");
  ASSERT_TRUE(finished.ok()) << finished.error().message;
  EXPECT_EQ(*finished, folder_ / "a (1).txt");
  EXPECT_EQ(TempHome::read_file(folder_ / "a.txt"), "theirs");
  EXPECT_EQ(TempHome::read_file(folder_ / "a (1).txt"), "mine");
  EXPECT_FALSE(fs::exists(folder_ / "a.txt.part"));
}

TEST_F(PartFilesTest, AppendNeedsAnExistingPartAndCreatesNone) {
  Status appended = append_to_part(folder_ / "never.txt", bytes_of("x"));
  EXPECT_EQ(appended.error().message, testing::missing_file_text());
  EXPECT_FALSE(fs::exists(folder_ / "never.txt.part"));
}

TEST_F(PartFilesTest, AppendDoesNotFollowASymbolicLink) {
  touch(home_.root() / "outside.txt", "keep");
  std::error_code refused;
  fs::create_symlink(home_.root() / "outside.txt", folder_ / "x.txt.part", refused);
  // Where the system refuses to create the link, the test is skipped rather than failed.
  if (refused) GTEST_SKIP() << "no symbolic links here: " << refused.message();
  EXPECT_FALSE(append_to_part(folder_ / "x.txt", bytes_of("evil")).ok());
  EXPECT_EQ(TempHome::read_file(home_.root() / "outside.txt"), "keep");
}

TEST_F(PartFilesTest, ConcurrentWritersOfOneNameEndInSeparateCompleteFiles) {
  constexpr int kWriters = 8;
  std::vector<std::string> answered(kWriters);
  std::vector<std::thread> threads;
  threads.reserve(kWriters);
  for (int i = 0; i < kWriters; ++i) {
    threads.emplace_back([&, i] {
      Result<ClaimedPath> claimed = claim_free_path(folder_, "same.bin");
      if (!claimed) return;
      // Each writer fills its file with its own letter, 'a' + i, so reading the files back shows
      // whose bytes landed in which file.
      const std::string content(100'000, static_cast<char>('a' + i));
      if (!claimed->part.write_all(bytes_of(content)).ok()) return;
      (void)claimed->part.close();
      if (Result<fs::path> done = finish_part(claimed->final_path)) answered[i] = done->string();
    });
  }
  for (std::thread& t : threads) t.join();

  std::set<std::string> paths(answered.begin(), answered.end());
  // A writer that failed at any step leaves its entry empty, which makes the set smaller than
  // kWriters.
  ASSERT_EQ(paths.size(), static_cast<std::size_t>(kWriters)) << "each writer gets its own file";
  for (int i = 0; i < kWriters; ++i) {
    EXPECT_EQ(TempHome::read_file(answered[i]), std::string(100'000, static_cast<char>('a' + i)));
  }
  EXPECT_EQ(home_.download_names().size(), static_cast<std::size_t>(kWriters)) << "no .part left";
}

}  // namespace
}  // namespace vemtra
