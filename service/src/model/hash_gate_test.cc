/*
 * Checks that a gate of two turns refuses a third once its wait runs out, and that a returned turn
 * can be taken again at once.
 */
#include "model/hash_gate.h"

#include <gtest/gtest.h>

#include <optional>

namespace vemtra::service::model {
namespace {

using std::chrono::milliseconds;

TEST(HashGate, TurnsBeyondTheBoundWaitThenFail) {
  HashGate gate(2);
  auto first = gate.enter(milliseconds(0));
  // Kept in an optional so that reset() can end this turn partway through the test.
  std::optional<HashGate::Turn> second(gate.enter(milliseconds(0)));
  ASSERT_TRUE(first);
  ASSERT_TRUE(*second);
  EXPECT_FALSE(gate.enter(milliseconds(20))) << "a third turn while two are held";
  second.reset();
  EXPECT_TRUE(gate.enter(milliseconds(0))) << "a turn given back is free again";
}

}  // namespace
}  // namespace vemtra::service::model
