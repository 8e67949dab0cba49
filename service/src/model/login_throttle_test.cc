#include "model/login_throttle.h"

#include <gtest/gtest.h>

namespace vemtra::service::model {
namespace {

using namespace std::chrono_literals;

constexpr ThrottleRules kAccount{3, 1s, 8s, 1h};
constexpr ThrottleRules kAddress{6, 1s, 8s, 1h};

class Throttle : public ::testing::Test {
 protected:
  // One attempt that fails at once; answers the wait it was refused with, 0 when admitted.
  std::chrono::seconds fail(const std::string& account, const std::string& address = "10.0.0.1") {
    if (auto wait = throttle.admit(account, address, now)) return *wait;
    throttle.finish(account, address, true, now);
    return 0s;
  }
  void succeed(const std::string& account, const std::string& address = "10.0.0.1") {
    ASSERT_FALSE(throttle.admit(account, address, now));
    throttle.finish(account, address, false, now);
  }

  LoginThrottle throttle{kAccount, kAddress, 16};
  ThrottleClock::time_point now{};
};

TEST_F(Throttle, FreeFailuresThenADoublingWaitUpToTheCeiling) {
  // Three mistakes and a fourth try cost nothing: a person mistyping never waits.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(fail("a"), 0s) << i;
  // Then each failure doubles the wait: 1, 2, 4, 8 and no more.
  for (const auto wait : {1s, 2s, 4s, 8s, 8s}) {
    EXPECT_EQ(fail("a"), wait) << "refused until the wait is over";
    now += wait - 1ms;
    EXPECT_EQ(fail("a"), 1s) << "a millisecond early is still early, and rounds up";
    now += 1ms;
    EXPECT_EQ(fail("a"), 0s);
  }
}

TEST_F(Throttle, SuccessClearsTheAccountButNotTheAddress) {
  for (int i = 0; i < 4; ++i) fail("a", "10.0.0.9");
  now += 1s;
  succeed("a", "10.0.0.9");
  for (int i = 0; i < 2; ++i) EXPECT_EQ(fail("a", "10.0.0.9"), 0s) << "the account starts over";
  // The address keeps its failures (now six, its free ones): one own good
  // account must not let a guesser go on from it.
  EXPECT_EQ(fail("c", "10.0.0.9"), 0s);
  EXPECT_EQ(fail("d", "10.0.0.9"), 1s);
}

TEST_F(Throttle, OthersAreNotHeldUpByAGuesser) {
  for (int i = 0; i < 4; ++i) fail("victim", "10.0.0.66");
  ASSERT_GT(fail("victim", "10.0.0.66"), 0s);
  EXPECT_EQ(fail("someone", "10.0.0.2"), 0s) << "another account from another address";
  // Guessing across accounts from one address meets the address's limit.
  for (const char* account : {"x", "y", "z"}) EXPECT_EQ(fail(account, "10.0.0.66"), 0s);
  EXPECT_EQ(fail("w", "10.0.0.66"), 1s);
}

TEST_F(Throttle, ParallelAttemptsCountBeforeTheyFinish) {
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(throttle.admit("a", "10.0.0.1", now)) << i;
  EXPECT_EQ(throttle.admit("a", "10.0.0.1", now), 1s) << "a burst is judged as if it had failed";
  for (int i = 0; i < 4; ++i) throttle.finish("a", "10.0.0.1", false, now);
  EXPECT_FALSE(throttle.admit("a", "10.0.0.1", now)) << "all succeeded: nothing is owed";
  // An address is shared: people logging in at once behind it are no burst.
  for (int i = 0; i < 12; ++i) {
    EXPECT_FALSE(throttle.admit("p" + std::to_string(i), "10.0.0.1", now)) << i;
  }
}

TEST_F(Throttle, QuietTimeForgetsFailures) {
  // Failures ten minutes apart are never forgotten: the quiet hour counts
  // from the last one.
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(fail("a"), 0s) << i;
    now += 10min;
  }
  EXPECT_EQ(fail("a"), 0s);
  EXPECT_EQ(fail("a"), 8s);
  now += 1h;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(fail("a"), 0s) << "forgotten, free again: " << i;
  EXPECT_EQ(fail("a"), 1s);
}

TEST_F(Throttle, RemembersABoundedNumberOfCallers) {
  for (int i = 0; i < 8; ++i) fail("target", "10.0.0.1");
  // Many new addresses push out the oldest quiet entries, not the newest.
  for (int i = 0; i < 40; ++i) {
    now += 1s;
    fail("a" + std::to_string(i), "10.1.0." + std::to_string(i));
  }
  now += 1s;
  EXPECT_EQ(fail("a39", "10.1.0.39"), 0s);
  EXPECT_EQ(fail("target", "10.0.0.1"), 0s) << "the oldest entry was dropped to make room";
}

}  // namespace
}  // namespace vemtra::service::model
