/*
 * Checks two things: that find_user_dir reads XDG_DOWNLOAD_DIR out of user-dirs text for a fixed
 * home, and that downloads_folder falls back to the temporary home's downloads folder until a
 * user-dirs.dirs file names another one.
 */
#include <gtest/gtest.h>

#include "platform/folders.h"
#include "platform/linux/xdg_user_dirs.h"
#include "platform/testing/temp_home.h"

namespace vemtra::platform {
namespace {

TEST(XdgUserDirs, ReadsTheDownloadLine) {
  const std::filesystem::path home = "/home/u";
  struct Case {
    std::string content;
    std::optional<std::string> expected;
    // Names the case in failure messages, since the loop shares one set of assertions.
    const char* fault;
  };
  const Case cases[] = {
      {"XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n", "/home/u/Téléchargements",
       "$HOME-relative value"},
      {"# c\n  XDG_DOWNLOAD_DIR = \"/data/dl\"\n", "/data/dl", "absolute value, blanks"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=\"$HOME/b\"", "/home/u/b", "last wins"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/\"\n", "/home/u", "disabled folder means home"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/my \\\"dl\\\"\"\n", "/home/u/my \"dl\"", "escapes"},
      {"XDG_DOWNLOAD_DIR=\"relative/dir\"\n", std::nullopt, "relative values are ignored"},
      {"XDG_DOWNLOAD_DIR=\"$HOMEX/dir\"\n", std::nullopt, "$HOMEX is not $HOME"},
      {"XDG_DOWNLOAD_DIR=\"/unterminated\n", std::nullopt, "missing closing quote"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", std::nullopt, "other keys"},
  };
  for (const Case& c : cases) {
    auto found = find_user_dir(c.content, "XDG_DOWNLOAD_DIR", home);
    ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.fault;
    if (found) {
      EXPECT_EQ(found->string(), *c.expected) << c.fault;
    }
  }
}

TEST(DownloadsFolder, FollowsUserDirsElseHomeDownloads) {
  testing::TempHome home;
  EXPECT_EQ(downloads_folder().value(), home.downloads());

  std::filesystem::create_directories(home.root() / "config");
  std::ofstream(home.root() / "config" / "user-dirs.dirs")
      << "XDG_DOWNLOAD_DIR=\"$HOME/Incoming/\"\n";
  // The trailing slash in "$HOME/Incoming/" is expected to be dropped, giving root/Incoming.
  EXPECT_EQ(downloads_folder().value(), home.root() / "Incoming");
}

}  // namespace
}  // namespace vemtra::platform
