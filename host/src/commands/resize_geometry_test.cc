#include "commands/resize_geometry.h"

#include <gtest/gtest.h>

namespace vemtra {
namespace {

WindowMetrics frameless(int x, int y, int w, int h, double scale = 1) {
  return {scale, {x, y, w, h}, {x, y, w, h}, platform::Rect{0, 0, 1920, 1040}};
}

TEST(ResizeGeometry, StepsFollowTheDuration) {
  const WindowMetrics m = frameless(700, 390, 520, 300);
  struct Case {
    std::optional<std::uint64_t> duration;
    std::uint64_t steps;
  } cases[] = {{std::nullopt, 17}, {280, 17}, {0, 1}, {15, 1}, {16, 1}, {32, 2}, {1000, 62}};
  for (const Case& c : cases) {
    EXPECT_EQ(ResizeAnimation(m, 440, 600, c.duration).steps(), c.steps)
        << (c.duration ? std::to_string(*c.duration) : "null");
  }
}

TEST(ResizeGeometry, WelcomeToMainKeepsTheCentre) {
  const ResizeAnimation a(frameless(700, 390, 520, 300), 440, 600, 280);
  ASSERT_TRUE(a.moves());
  // Centre (960, 540) stays: x = 700 + 80/2, y = 390 - 300/2.
  EXPECT_EQ(a.target(), (platform::Rect{740, 240, 440, 600}));
  EXPECT_EQ(a.frame(17), a.target());
  // Ease-in-out: the first frame barely moves, the middle is half way.
  const platform::Rect first = a.frame(1);
  EXPECT_EQ(first.width, 520);  // 4 (1/17)^3 * -80 rounds to 0
  EXPECT_EQ(first.height, 300);
  EXPECT_NEAR(ease_in_out_cubic(0.5), 0.5, 1e-12);
}

TEST(ResizeGeometry, FrameIsAddedToTheClientArea) {
  // A 2-pixel border and a 30-pixel title bar.
  const WindowMetrics m{1, {100, 100, 524, 334}, {102, 132, 520, 300}, std::nullopt};
  EXPECT_EQ(ResizeAnimation(m, 520, 470, 0).target(), (platform::Rect{100, 15, 524, 504}));
}

TEST(ResizeGeometry, ScaleOf150PercentGivesPhysicalPixels) {
  const WindowMetrics m{1.5, {0, 0, 780, 450}, {0, 0, 780, 450}, platform::Rect{0, 0, 3000, 3000}};
  const platform::Rect t = ResizeAnimation(m, 440, 600, 280).target();
  EXPECT_EQ(t.width, 660);
  EXPECT_EQ(t.height, 900);
}

TEST(ResizeGeometry, SameSizeDoesNotMove) {
  EXPECT_FALSE(ResizeAnimation(frameless(10, 10, 520, 300), 520.4, 299.6, 280).moves());
  EXPECT_TRUE(ResizeAnimation(frameless(10, 10, 520, 300), 521, 300, 280).moves());
}

TEST(ResizeGeometry, TargetIsClampedIntoTheWorkArea) {
  // Near the bottom edge: growing downwards would leave the work area.
  EXPECT_EQ(ResizeAnimation(frameless(700, 900, 520, 300), 440, 600, 0).target(),
            (platform::Rect{740, 440, 440, 600}));
  // Near the top-left corner.
  EXPECT_EQ(ResizeAnimation(frameless(0, 0, 520, 300), 600, 600, 0).target(),
            (platform::Rect{0, 0, 600, 600}));
  // Larger than the work area: the left and top edges go to the area's.
  const WindowMetrics small{
      1, {100, 100, 520, 300}, {100, 100, 520, 300}, platform::Rect{50, 20, 400, 400}};
  EXPECT_EQ(ResizeAnimation(small, 800, 900, 0).target(), (platform::Rect{50, 20, 800, 900}));
}

TEST(ResizeGeometry, HalvesRoundAwayFromZero) {
  // Shrinking by 1 pixel keeps the centre at a half pixel: x = 10.5 -> 11.
  const ResizeAnimation a({1, {10, 10, 521, 300}, {10, 10, 521, 300}, std::nullopt}, 520, 300, 0);
  EXPECT_EQ(a.target().x, 11);
  const ResizeAnimation b({1, {-10, -10, 521, 300}, {-10, -10, 521, 300}, std::nullopt}, 520, 300,
                          0);
  EXPECT_EQ(b.target().x, -10);  // -9.5 -> -10
}

}  // namespace
}  // namespace vemtra
