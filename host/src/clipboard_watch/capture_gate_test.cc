#include "clipboard_watch/capture_gate.h"

#include <gtest/gtest.h>

namespace vemtra {
namespace {

using Names = std::vector<std::string>;

TEST(CaptureGate, ExcludedProgramsMatchAnyOfTheOwnersNames) {
  const struct {
    Names owner;
    Names excluded;
    bool expected;
    const char* fault;
  } cases[] = {
      {{"KeePassXC", "keepassxc"}, {"keepassxc"}, true, "the class matched, the process name not"},
      {{"KeePassXC"}, {"keepassxc"}, true, "letter case counted"},
      {{"Firefox", "firefox-esr"}, {"firefox-esr"}, true, "only the first name was compared"},
      {{"keepassxc"}, {"keepass"}, false, "a prefix matched"},
      {{"keepass"}, {"keepassxc"}, false, "a name was matched as a prefix of an excluded one"},
      {{}, {"keepassxc"}, false, "an unknown owner was excluded"},
      {{"keepassxc"}, {}, false, "an empty list excluded something"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_excluded_program(c.owner, c.excluded), c.expected) << c.fault;
  }
}

TEST(CaptureGate, ClosedUntilToldThenPausedOrOpen) {
  CaptureGate gate;
  const Names firefox{"Firefox"};
  const Names secrets{"SecretKeeper"};
  EXPECT_FALSE(gate.open()) << "a pause kept from the last run must hold until the Client speaks";
  EXPECT_FALSE(gate.admits(firefox));

  gate.set({.paused = false, .excluded_programs = {"secretkeeper"}});
  EXPECT_TRUE(gate.open());
  EXPECT_TRUE(gate.admits(firefox));
  EXPECT_FALSE(gate.admits(secrets));
  EXPECT_TRUE(gate.admits({})) << "an owner that cannot be told is not excluded";

  gate.set({.paused = true, .excluded_programs = {}});
  EXPECT_FALSE(gate.open());
  EXPECT_FALSE(gate.admits(firefox)) << "paused keeps every program out";
}

}  // namespace
}  // namespace vemtra
