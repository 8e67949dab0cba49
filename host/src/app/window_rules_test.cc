/*
 * Tests the main-window rules against fake windows. Each fake records the actions called on it in
 * order, and a name listed in `failing` makes that call fail. The toggle tables set visibility,
 * minimised and focus state, then check only the first recorded action: "hide" for a hide, and
 * "unminimize" for a reveal, since that is the reveal's first step.
 */
#include "app/window_rules.h"

#include <gtest/gtest.h>

#include "platform/dummy/fake_window.h"

namespace vemtra {
namespace {

using Actions = std::vector<std::string>;

class WindowRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::WindowOptions opts;
    opts.label = "main";
    // The fake host hands back a Window*, so it is cast to reach the fake's state. Clearing
    // afterwards drops anything recorded while the window was created.
    main_ = static_cast<platform::FakeWindow*>(host_.create_window(opts).value());
    main_->actions.clear();
  }
  // The first thing `toggle` does to a main window in the given state.
  std::string first_action(void (*toggle)(platform::WindowHost&), bool visible, bool minimized,
                           bool focused, std::vector<std::string> failing) {
    main_->visible = visible;
    main_->minimized = minimized;
    main_->focused = focused;
    main_->failing = std::move(failing);
    // Cleared for each case, so front() is this toggle's first call and not a leftover from an
    // earlier case.
    main_->actions.clear();
    toggle(host_);
    return main_->actions.empty() ? "" : main_->actions.front();
  }

  platform::FakeWindowHost host_;
  platform::FakeWindow* main_ = nullptr;
};

TEST_F(WindowRulesTest, RevealRunsEveryStepInOrderDespiteFailures) {
  // Failing calls are still recorded, and the next steps run after them.
  main_->failing = {"unminimize", "show"};
  reveal_main_window(host_);
  EXPECT_EQ(main_->actions, (Actions{"unminimize", "show", "set_focus", "focus_web_view"}));
}

TEST_F(WindowRulesTest, TrayClickHidesAVisibleWindowAndRevealsOtherwise) {
  struct Case {
    const char* what;
    bool visible, minimized, focused;
    std::vector<std::string> failing;
    bool hides;
  } cases[] = {
      {"visible behind others", true, false, false, {}, true},
      {"visible and focused", true, false, true, {}, true},
      {"hidden", false, false, false, {}, false},
      {"minimised", true, true, false, {}, false},
      {"visibility unknown", true, false, true, {"is_visible"}, false},
      {"minimised unknown counts as not", true, false, false, {"is_minimized"}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        first_action(toggle_main_window_from_tray, c.visible, c.minimized, c.focused, c.failing),
        c.hides ? "hide" : "unminimize")
        << c.what;
  }
}

TEST_F(WindowRulesTest, ShortcutHidesOnlyAVisibleFocusedWindow) {
  struct Case {
    const char* what;
    bool visible, focused;
    std::vector<std::string> failing;
    bool hides;
  } cases[] = {
      {"visible and focused", true, true, {}, true},
      {"visible behind others comes forward", true, false, {}, false},
      {"hidden", false, false, {}, false},
      {"visibility unknown counts as hidden", true, true, {"is_visible"}, false},
      {"focus unknown reveals", true, true, {"is_focused"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        first_action(toggle_main_window_from_shortcut, c.visible, false, c.focused, c.failing),
        c.hides ? "hide" : "unminimize")
        << c.what;
  }
}

TEST_F(WindowRulesTest, ClosingMainHidesItAndAnyOtherWindowCloses) {
  platform::WindowOptions viewer;
  viewer.label = "viewer";
  platform::Window* v = host_.create_window(viewer).value();
  ViewerKey key;
  key.set(SecretText("{\"id\":\"c1\"}"));
  // true means the close was cancelled; the window is hidden instead, and the key survives.
  EXPECT_TRUE(keep_window_on_close(host_, *main_, key));
  EXPECT_FALSE(main_->visible);
  EXPECT_TRUE(key.get().has_value()) << "hiding the main window keeps the viewer's key";
  // A non-main window is allowed to close, and the shared key is cleared.
  EXPECT_FALSE(keep_window_on_close(host_, *v, key));
  EXPECT_FALSE(key.get().has_value()) << "a closed viewer leaves no file key behind";
}

TEST_F(WindowRulesTest, WithoutAMainWindowNoWindowIsTouched) {
  platform::WindowOptions viewer;
  viewer.label = "viewer";
  auto* v = static_cast<platform::FakeWindow*>(host_.create_window(viewer).value());
  // Only the viewer remains, so every entry point must find no main window and leave the viewer
  // untouched.
  host_.remove("main");
  reveal_main_window(host_);
  toggle_main_window_from_tray(host_);
  toggle_main_window_from_shortcut(host_);
  EXPECT_TRUE(v->actions.empty());
}

}  // namespace
}  // namespace vemtra
