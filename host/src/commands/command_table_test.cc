#include "commands/command_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vemtra {
namespace {

TEST(CommandTable, EachNameOnceAndLookupIsExact) {
  std::set<std::string_view> names;
  for (const Command& c : command_table()) {
    EXPECT_TRUE(names.insert(c.name).second) << "twice: " << c.name;
    EXPECT_EQ(find_command(c.name), &c) << c.name;
  }
  EXPECT_EQ(names.size(), 45u);  // twelve host commands and 33 platform operations
  for (const char* name : {"Save_Begin", "save_begin ", "window", "window.show", ""}) {
    EXPECT_EQ(find_command(name), nullptr) << name;
  }
}

// Disk, network and animation work off the main loop; saves in one queue so
// their writes keep the order the calls came in.
TEST(CommandTable, SlowCommandsRunOffTheMainLoop) {
  const struct {
    const char* name;
    RunsOn runs_on;
  } cases[] = {
      {"download_file", RunsOn::kWorker},
      {"resize_window", RunsOn::kWorker},
      {"save_begin", RunsOn::kSaveQueue},
      {"save_append", RunsOn::kSaveQueue},
      {"save_finish", RunsOn::kSaveQueue},
      {"save_abort", RunsOn::kSaveQueue},
      {"secret_get", RunsOn::kMainLoop},
      {"window.create_viewer", RunsOn::kMainLoop},
      {"clipboard.write_image", RunsOn::kMainLoop},
  };
  for (const auto& c : cases) {
    const Command* command = find_command(c.name);
    ASSERT_NE(command, nullptr) << c.name;
    EXPECT_EQ(command->runs_on, c.runs_on) << c.name;
  }
}

}  // namespace
}  // namespace vemtra
