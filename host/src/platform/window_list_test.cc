#include "platform/window_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vemtra::platform {
namespace {

// A window whose end can reach back into the list, as a system window's
// destroy report does.
class ListedTestWindow {
 public:
  ListedTestWindow(std::uint64_t id, std::string label) : id_(id), label_(std::move(label)) {}
  ~ListedTestWindow() {
    if (on_end) on_end(*this);
  }
  ListedTestWindow(const ListedTestWindow&) = delete;
  ListedTestWindow& operator=(const ListedTestWindow&) = delete;

  std::uint64_t id() const { return id_; }
  const std::string& label() const { return label_; }

  std::function<void(ListedTestWindow&)> on_end;

 private:
  std::uint64_t id_;
  std::string label_;
};

using List = WindowList<ListedTestWindow>;

ListedTestWindow* add(List& list, const std::string& label) {
  Result<ListedTestWindow*> added = list.add(
      label, [&label](std::uint64_t id) { return std::make_unique<ListedTestWindow>(id, label); });
  EXPECT_TRUE(added.ok()) << label;
  return added.ok() ? *added : nullptr;
}

TEST(WindowList, FindsByLabelAndIdAndNeverReusesAnId) {
  List list;
  ListedTestWindow* main = add(list, "main");
  ListedTestWindow* viewer = add(list, "viewer");
  EXPECT_EQ(list.find("viewer"), viewer);
  EXPECT_EQ(list.find(main->id()), main);
  EXPECT_EQ(list.find("other"), nullptr);
  EXPECT_EQ(list.first(), main);

  const std::uint64_t viewer_id = viewer->id();
  list.remove(*viewer);
  EXPECT_EQ(list.find("viewer"), nullptr);
  EXPECT_EQ(list.find(viewer_id), nullptr);
  // A label is free again once its window is gone; its new window gets a
  // new id, so a command holding the old one finds nothing.
  ListedTestWindow* again = add(list, "viewer");
  EXPECT_NE(again->id(), viewer_id);
  EXPECT_NE(again->id(), main->id());
  EXPECT_EQ(list.all(), (std::vector<ListedTestWindow*>{main, again}));
}

TEST(WindowList, RefusesATakenLabelWithoutMakingAWindow) {
  List list;
  add(list, "main");
  bool made = false;
  Result<ListedTestWindow*> second = list.add("main", [&made](std::uint64_t id) {
    made = true;
    return std::make_unique<ListedTestWindow>(id, "main");
  });
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().message, "a window labelled main already exists");
  EXPECT_FALSE(made);
  EXPECT_EQ(list.size(), 1U);
}

TEST(WindowList, KeepsNothingWhenMakingFails) {
  List list;
  Result<ListedTestWindow*> failed =
      list.add("main", [](std::uint64_t) -> Result<std::unique_ptr<ListedTestWindow>> {
        return Error{"no display"};
      });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "no display");
  EXPECT_EQ(list.size(), 0U);
  EXPECT_NE(add(list, "main"), nullptr);
}

// A window's destructor that looks into the list must find a whole list
// without itself in it: deleting a window in place, while the list still
// held a moved-from entry, crashed here.
TEST(WindowList, AWindowsEndSeesTheListWithoutIt) {
  List list;
  ListedTestWindow* main = add(list, "main");
  ListedTestWindow* viewer = add(list, "viewer");
  std::vector<std::string> seen;
  main->on_end = [&](ListedTestWindow& self) {
    seen.push_back(list.find("main") == nullptr ? "main gone" : "main kept");
    seen.push_back(list.find("viewer") == viewer ? "viewer kept" : "viewer lost");
    list.remove(self);  // as the destroy report does; nothing left to do
  };
  list.remove(*main);
  EXPECT_EQ(seen, (std::vector<std::string>{"main gone", "viewer kept"}));
  EXPECT_EQ(list.all(), std::vector<ListedTestWindow*>{viewer});
}

TEST(WindowList, ClearingEndsEveryWindowOldestFirstWhileTheyRemoveThemselves) {
  std::vector<std::string> ended;
  {
    List list;
    for (const char* label : {"main", "viewer", "about"}) {
      add(list, label)->on_end = [&](ListedTestWindow& self) {
        ended.push_back(self.label());
        list.remove(self);
      };
    }
  }
  EXPECT_EQ(ended, (std::vector<std::string>{"main", "viewer", "about"}));
}

}  // namespace
}  // namespace vemtra::platform
