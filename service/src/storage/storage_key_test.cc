/*
 * Tests the key parser against path shapes that could leave the store's folders, a good key split
 * into its parts, exact owner matching, and ids drawn by random_id.
 */
#include "storage_key.h"

#include <gtest/gtest.h>

#include "object_store.h"

namespace vemtra::service::storage {
namespace {

const std::string kId = "0123456789abcdef0123456789abcdef";

TEST(StorageKey, RefusesEveryShapeThatCouldLeaveTheRoot) {
  const char* bad_keys[] = {
      "../0123456789abcdef0123456789abcdef",
      "owner/../../etc/passwd",
      "owner/0123456789abcdef0123456789abcde/",
      "/owner/0123456789abcdef0123456789abcdef",
      "owner//0123456789abcdef0123456789abcdef",
      "owner/0123456789abcdef0123456789abcdef/x",
      "owner/0123456789ABCDEF0123456789abcdef",  // ids are lower case only
      "own.er/0123456789abcdef0123456789abcdef",
      "owner\\x/0123456789abcdef0123456789abcdef",
      "owner/0123456789abcdef0123456789abcde",  // one digit short
      "owner",
      "",
  };
  for (const char* key : bad_keys) {
    EXPECT_FALSE(parse_key(key).has_value()) << key;
  }
  // Built as a std::string so the NUL is kept inside the string_view's length; is_owner_char
  // refuses it.
  const std::string with_nul = std::string("owner") + '\0' + "/" + kId;
  EXPECT_FALSE(parse_key(with_nul).has_value());
  // 65 characters is one over kMaxOwnerLength (64).
  EXPECT_FALSE(parse_key(std::string(65, 'a') + "/" + kId).has_value());
}

TEST(StorageKey, SplitsAGoodKey) {
  const auto parts = parse_key("3f2a-b_C/" + kId);
  ASSERT_TRUE(parts.has_value());
  EXPECT_EQ(parts->owner, "3f2a-b_C");
  EXPECT_EQ(parts->object_id, kId);
}

TEST(StorageKey, BelongsOnlyToItsOwner) {
  EXPECT_TRUE(key_belongs_to("alice/" + kId, "alice"));
  EXPECT_FALSE(key_belongs_to("alice/" + kId, "alic"));
  EXPECT_FALSE(key_belongs_to("alice/" + kId, "alice/"));
  // The first slash gives owner "alice", but the rest, "../bob/<id>", is not 32 hex digits, so the
  // key is refused before owners are compared.
  EXPECT_FALSE(key_belongs_to("alice/../bob/" + kId, "alice"));
}

TEST(StorageKey, RandomIdsAreWellFormedAndDistinct) {
  const auto a = random_id();
  const auto b = random_id();
  EXPECT_TRUE(is_valid_id(a));
  // Two equal ids would need two identical 16-byte draws.
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace vemtra::service::storage
