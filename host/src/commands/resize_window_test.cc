/*
 * Drives run_resize_window against a fake window host, with a sleep function that records each
 * requested pause instead of waiting. Frame counts, settle-loop waits and the order of window
 * actions can therefore be checked without real time passing. The fixture places one window so
 * that every test starts from the same geometry and the same existing minimum size. The fake's
 * knobs (reporting lag, dropped requests, failing operations) stand in for the behaviour of a slow
 * or lossy window manager.
 */
#include "commands/resize_window.h"

#include <gtest/gtest.h>

#include "platform/dummy/fake_window.h"

namespace vemtra {
namespace {

class ResizeWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::WindowOptions opts;
    opts.label = "main";
    opts.size = {520, 300};
    window_ = static_cast<platform::FakeWindow*>(host_.create_window(opts).value());
    // Outer and inner rects are equal, so the fake has no frame and the expected rects below can
    // use the requested client size directly.
    window_->outer = window_->inner = {700, 390, 520, 300};
    window_->area = platform::Rect{0, 0, 1920, 1040};
    window_->min_size = platform::LogicalSize{100, 100};
  }

  Status resize(const ResizeWindowArgs& args) {
    // Recording instead of sleeping keeps the tests instant, and the vector shows how many pauses
    // each phase asked for.
    return run_resize_window(host_, window_->id(), args, [this](std::chrono::milliseconds ms) {
      sleeps_.push_back(ms.count());
    });
  }

  platform::FakeWindowHost host_;
  platform::FakeWindow* window_ = nullptr;
  std::vector<long> sleeps_;
};

TEST_F(ResizeWindowTest, WelcomeToMainScreen) {
  ASSERT_TRUE(resize({440, 600, true, 360, 420, 280}).ok());
  ASSERT_EQ(window_->rects.size(), 17u);
  // The expected rect keeps the window's centre. For x, 700 + 520/2 = 960, and 960 - 440/2 = 740.
  // For y, 390 + 300/2 = 540, and 540 - 600/2 = 240.
  EXPECT_EQ(window_->rects.back(), (platform::Rect{740, 240, 440, 600}));
  EXPECT_EQ(sleeps_, std::vector<long>(16, 16));  // between frames, not after the last
  EXPECT_TRUE(window_->resizable);
  EXPECT_EQ(window_->min_size, (platform::LogicalSize{360, 420}));
  // The old minimum goes first so the window can shrink below it.
  EXPECT_EQ(window_->actions.front(), "set_min_size");
}

TEST_F(ResizeWindowTest, SameSizeStillAppliesResizableAndMinimum) {
  ASSERT_TRUE(resize({520, 300, true, 360, 420, 280}).ok());
  EXPECT_TRUE(window_->rects.empty());
  EXPECT_TRUE(window_->resizable);
  EXPECT_EQ(window_->min_size, (platform::LogicalSize{360, 420}));
}

TEST_F(ResizeWindowTest, OnlyMinWidthLeavesNoMinimum) {
  ASSERT_TRUE(resize({520, 470, false, 360, std::nullopt, 0}).ok());
  // A zero duration gives a single frame and, because the loop pauses only between frames, no
  // pause at all. With only minWidth given, no minimum is set again after the old one is lifted.
  EXPECT_EQ(window_->rects.size(), 1u);
  EXPECT_TRUE(sleeps_.empty());
  EXPECT_FALSE(window_->min_size.has_value());
  EXPECT_FALSE(window_->resizable);
}

// The flags are set once the window has its final size: a fixed size set
// earlier would keep the window at whatever size it had reached.
TEST_F(ResizeWindowTest, FlagsWaitForASlowWindowManager) {
  window_->outer_rect_lag = 60;  // about a second of frames, twice the old bound
  // With one frame there is no pause between frames, so all 59 pauses come from the settle loop,
  // well inside its 250-frame bound. The flags are set only once the reported size matches.
  ASSERT_TRUE(resize({480, 260, false, std::nullopt, std::nullopt, 0}).ok());
  EXPECT_EQ(window_->outer.width, 480);
  EXPECT_EQ(sleeps_.size(), 59u);
  EXPECT_EQ(window_->actions.back(), "set_resizable");
}

TEST_F(ResizeWindowTest, AWindowManagerThatNeverAppliesTheSizeIsWaitedForBoundedly) {
  window_->outer_rect_lag = -1;
  ASSERT_TRUE(resize({480, 260, false, std::nullopt, std::nullopt, 0}).ok());
  // 4000 / 16 gives 250 settle frames. The loop gives up after them, and the call still succeeds
  // and sets the flags.
  EXPECT_EQ(sleeps_.size(), 250u);  // four seconds of 16 ms frames
  EXPECT_FALSE(window_->resizable);
}

TEST_F(ResizeWindowTest, ALostLastFrameIsAskedForAgain) {
  // The fake drops the first set_outer_rect. The settle loop asks for the target again at its
  // first re-ask frame (250 / 16 = 15), which produces the second, identical rect.
  window_->dropped_requests = 1;
  ASSERT_TRUE(resize({480, 260, false, std::nullopt, std::nullopt, 0}).ok());
  EXPECT_EQ(window_->outer.width, 480);
  EXPECT_EQ(window_->outer.height, 260);
  ASSERT_EQ(window_->rects.size(), 2u);
  EXPECT_EQ(window_->rects[0], window_->rects[1]);
  EXPECT_EQ(window_->actions.back(), "set_resizable");
}

TEST_F(ResizeWindowTest, FirstFailingOperationStopsTheRest) {
  window_->failing = {"set_outer_rect"};
  Status s = resize({440, 600, true, 360, 420, 280});
  ASSERT_FALSE(s.ok());
  // run_resize_window returns on the first failed operation, so set_resizable is never reached and
  // the flag stays false.
  EXPECT_EQ(s.error().message, "set_outer_rect failed");
  EXPECT_FALSE(window_->resizable);  // step 10 never ran
}

TEST(ResizeWindowArgs, OptionalArgumentsAreReadOrLeftEmpty) {
  // Builds a JSON call body as the bridge would send it and reads it through ArgReader, failing
  // the test on any argument error.
  const auto read = [](const std::string& body) {
    const std::map<std::string, std::string> headers{{"content-type", "application/json"}};
    const CallInput input{&headers,
                          {reinterpret_cast<const std::uint8_t*>(body.data()), body.size()}};
    ArgReader reader("resize_window", input);
    ResizeWindowArgs args = read_resize_window_args(reader);
    EXPECT_FALSE(reader.error().has_value()) << *reader.error();
    return args;
  };
  const ResizeWindowArgs full = read(
      R"({"width":440,"height":600,"resizable":true,"minWidth":360,"minHeight":420,"durationMs":280})");
  EXPECT_EQ(full.width, 440);
  EXPECT_EQ(full.min_width, 360);
  EXPECT_EQ(full.min_height, 420);
  EXPECT_EQ(full.duration_ms, 280u);

  const ResizeWindowArgs bare =
      read(R"({"width":520.5,"height":300,"resizable":false,"minWidth":null})");
  EXPECT_EQ(bare.width, 520.5);
  EXPECT_FALSE(bare.min_width.has_value());
  EXPECT_FALSE(bare.duration_ms.has_value());  // left out: the default 17 steps
}

TEST_F(ResizeWindowTest, AWindowClosedMeanwhileFailsTheCall) {
  host_.remove("main");
  // After the removal no window carries the id, so the very first UI call returns the
  // closed-window error.
  EXPECT_FALSE(run_resize_window(host_, 1, {440, 600, true, {}, {}, 0}, [](auto) {}).ok());
}

}  // namespace
}  // namespace vemtra
