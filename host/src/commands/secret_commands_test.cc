/*
 * Tests the secret commands' limits, error texts and round trips against RecordingStore. The store
 * counts every call and keeps the last target written. A test can therefore tell whether a check
 * stopped a call before it reached the store, and which target name was used.
 */
#include "commands/secret_commands.h"

#include <gtest/gtest.h>

namespace vemtra {
namespace {

constexpr const char* kIdentifier = "app.example.test";

// A store that records what reached it, on top of the in-memory backend.
class RecordingStore final : public platform::CredentialStore {
 public:
  Result<std::optional<std::string>> read(const std::string& target,
                                          const std::string& user) override {
    // Every operation bumps calls, so a test can compare counts before and after calls that must
    // be refused early.
    ++calls;
    return inner_->read(target, user);
  }
  Status write(const std::string& target, const std::string& user,
               const std::string& value) override {
    ++calls;
    last_target = target;
    return inner_->write(target, user, value);
  }
  Status remove(const std::string& target, const std::string& user) override {
    ++calls;
    return inner_->remove(target, user);
  }
  int calls = 0;
  std::string last_target;

 private:
  // The platform's store is created for kIdentifier, the same identifier the tests pass to the
  // commands.
  std::unique_ptr<platform::CredentialStore> inner_ = platform::make_credential_store(kIdentifier);
};

std::string repeat(const std::string& unit, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += unit;
  return out;
}

TEST(SecretCommands, ValueLimitIs2560BytesOfUtf16) {
  struct Case {
    std::string value;
    bool fits;
    const char* fault;
  };
  // 1,280 'a's are 2,560 UTF-16 bytes. Each three-byte UTF-8 sequence is one unit, so 1,280 of
  // them (3,840 bytes) still fit. 640 four-byte sequences are 1,280 units, and one added 'a' makes
  // 2,562 bytes.
  const Case cases[] = {
      {repeat("a", 1280), true, "1,280 units fit exactly"},
      {repeat("a", 1281), false, "one unit too many"},
      {repeat("\xE2\x82\xAC", 1280), true, "three UTF-8 bytes are still one unit"},
      {repeat("\xF0\x9F\x98\x80", 640), true, "a scalar above U+FFFF takes two units"},
      {repeat("\xF0\x9F\x98\x80", 640) + "a", false, "counting scalars instead of units"},
  };
  for (const Case& c : cases) {
    // A fresh store per case, seeded with "old", lets a refused case show that the earlier value
    // survived.
    RecordingStore store;
    ASSERT_TRUE(secret_set(store, kIdentifier, "e2ee", "old").ok());
    const Status set = secret_set(store, kIdentifier, "e2ee", c.value);
    EXPECT_EQ(set.ok(), c.fits) << c.fault;
    if (!c.fits) {
      EXPECT_EQ(
          set.error().message,
          "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars");
      EXPECT_EQ(secret_get(store, kIdentifier, "e2ee")->value(), "old") << "old value kept";
    }
  }
}

TEST(SecretCommands, AccountLimitIs513BytesForEveryCommand) {
  RecordingStore store;
  const std::string longest(513, 'a');
  const std::string too_long(514, 'a');
  const std::string text = "Attribute 'user' is longer than platform limit of 513 chars";
  EXPECT_TRUE(secret_set(store, kIdentifier, longest, "v").ok());
  // The snapshot is taken after the accepted 513-byte write, so only the three refused calls are
  // compared.
  const int calls_before = store.calls;
  EXPECT_EQ(secret_get(store, kIdentifier, too_long).error().message, text);
  EXPECT_EQ(secret_set(store, kIdentifier, too_long, "v").error().message, text);
  EXPECT_EQ(secret_delete(store, kIdentifier, too_long).error().message, text);
  EXPECT_EQ(store.calls, calls_before) << "limits are checked before the store is called";
}

TEST(SecretCommands, RoundTripEmptyValuesAndDeletes) {
  RecordingStore store;
  // Reading an account that was never set is a success with no value, not an error.
  EXPECT_EQ(secret_get(store, kIdentifier, "e2ee")->has_value(), false);
  ASSERT_TRUE(secret_set(store, kIdentifier, "e2ee", "").ok());
  EXPECT_EQ(store.last_target, "e2ee.app.example.test");
  EXPECT_EQ(secret_get(store, kIdentifier, "e2ee")->value(), "") << "empty, not null";
  EXPECT_TRUE(secret_delete(store, kIdentifier, "e2ee").ok());
  // The second delete finds nothing and still succeeds.
  EXPECT_TRUE(secret_delete(store, kIdentifier, "e2ee").ok());
  EXPECT_FALSE(secret_get(store, kIdentifier, "e2ee")->has_value());
}

TEST(SecretCommands, StoredBytesThatAreNotUtf8AreReportedNotPassedOn) {
  RecordingStore store;
  // Writing straight to the store bypasses secret_set, so bytes that are not UTF-8 can be placed
  // under the target that secret_get reads.
  ASSERT_TRUE(store.write("e2ee.app.example.test", "e2ee", "\xFF\xFE").ok());
  EXPECT_EQ(secret_get(store, kIdentifier, "e2ee").error().message, "Data is not UTF-8 encoded");
}

}  // namespace
}  // namespace vemtra
