#include "common/secret_text.h"

#include <gtest/gtest.h>

namespace vemtra {
namespace {

TEST(SecretText, WipeZerosTheWholeBufferBeforeEmptying) {
  std::string text = "a secret value longer than any short-string buffer";
  const char* data = text.data();
  const std::size_t capacity = text.capacity();
  wipe(text);
  EXPECT_TRUE(text.empty());
  // Still the same buffer: clearing a string keeps its capacity.
  ASSERT_EQ(text.data(), data);
  for (std::size_t i = 0; i < capacity; ++i) EXPECT_EQ(data[i], '\0') << "byte " << i;
}

TEST(SecretText, CopiesAndMovesKeepTheValueAndEmptyTheSource) {
  SecretText a("k\xC3\xA9y");
  SecretText b = a;
  EXPECT_EQ(b, "k\xC3\xA9y");
  SecretText c = std::move(a);
  EXPECT_EQ(c, "k\xC3\xA9y");
  EXPECT_EQ(a.size(), 0u);  // NOLINT(bugprone-use-after-move): a moved-from secret is empty
  b = std::move(c);
  EXPECT_EQ(b, "k\xC3\xA9y");
  EXPECT_EQ(c.size(), 0u);  // NOLINT(bugprone-use-after-move)
}

}  // namespace
}  // namespace vemtra
