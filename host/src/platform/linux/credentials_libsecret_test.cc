// The Secret Service backend against a real, unlocked GNOME Keyring (run
// inside scripts/with-desktop-session), and without any session bus.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/credentials.h"

namespace vemtra::platform {
namespace {

// The identifier becomes the schema name, so entries written here stay apart from another
// identifier's, as the other_app case checks.
constexpr const char* kIdentifier = "app.example.vemtra-test";

TEST(LibsecretStore, RoundTripsTextsOutsideAscii) {
  std::unique_ptr<CredentialStore> store = make_credential_store(kIdentifier);
  const std::string target = "e2ee." + std::string(kIdentifier);
  // Reading an entry that was never written must give an empty optional, not an error.
  EXPECT_EQ(store->read(target, "e2ee").value(), std::nullopt);

  // The value holds two-, three- and four-byte UTF-8 sequences and double quotes.
  const std::string value = "cl\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\x91 \"quoted\"";
  ASSERT_TRUE(store->write(target, "e2ee", value).ok());
  EXPECT_EQ(store->read(target, "e2ee").value(), value);

  // A second write with the same target and user replaces the value instead of adding another
  // entry.
  ASSERT_TRUE(store->write(target, "e2ee", "replaced").ok());
  EXPECT_EQ(store->read(target, "e2ee").value(), "replaced");
}

TEST(LibsecretStore, EmptyValueIsNotAbsence) {
  std::unique_ptr<CredentialStore> store = make_credential_store(kIdentifier);
  ASSERT_TRUE(store->write("token.x", "token", "").ok());
  // An empty secret reads back as a present empty string, distinct from the nullopt of a missing
  // entry.
  EXPECT_EQ(store->read("token.x", "token").value(), std::optional<std::string>(""));
}

TEST(LibsecretStore, EntriesAreKeptApartByTargetUserAndApplication) {
  std::unique_ptr<CredentialStore> store = make_credential_store(kIdentifier);
  std::unique_ptr<CredentialStore> other_app = make_credential_store("app.example.other");
  ASSERT_TRUE(store->write("a.x", "a", "1").ok());
  ASSERT_TRUE(store->write("b.x", "b", "2").ok());
  EXPECT_EQ(store->read("a.x", "a").value(), "1");
  EXPECT_EQ(store->read("b.x", "b").value(), "2");
  // The same target and user under a different identifier see nothing.
  EXPECT_EQ(other_app->read("a.x", "a").value(), std::nullopt);
}

TEST(LibsecretStore, DeleteTwiceSucceeds) {
  std::unique_ptr<CredentialStore> store = make_credential_store(kIdentifier);
  ASSERT_TRUE(store->write("gone.x", "gone", "v").ok());
  EXPECT_TRUE(store->remove("gone.x", "gone").ok());
  // Removing an entry that is already gone still reports success.
  EXPECT_TRUE(store->remove("gone.x", "gone").ok());
  EXPECT_EQ(store->read("gone.x", "gone").value(), std::nullopt);
}

// libsecret keeps its connection once made, so the unreachable cases run in
// a fresh process that never had one.
TEST(LibsecretStore, NoSessionBusMeansCouldNotAccess) {
  // The threadsafe style runs the child in a freshly executed process, so libsecret has no
  // connection left over from the tests above.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::unique_ptr<CredentialStore> store = make_credential_store(kIdentifier);
        auto could_not_access = [](const Status& status) {
          if (status.ok()) return false;
          std::fprintf(stderr, "%s\n", status.error().message.c_str());
          return status.error().message.starts_with("Couldn't access platform secure storage: ");
        };
        ::unsetenv("DISPLAY");  // no X11 autolaunch of a bus either
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vemtra-no-bus", 1);
        const bool bad_address = could_not_access(store->write("e2ee.x", "e2ee", "v"));
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        const bool no_address = could_not_access(store->remove("e2ee.x", "e2ee"));
        std::exit(bad_address && no_address ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "Couldn't access platform secure storage");
}

}  // namespace
}  // namespace vemtra::platform
