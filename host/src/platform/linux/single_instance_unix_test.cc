/*
 * Tests check_single_instance on Linux against a private runtime folder. A global environment
 * creates that folder and points XDG_RUNTIME_DIR at it before any test runs. A helper runs a
 * second copy on its own thread while the test thread iterates the GLib default main context, so
 * the first copy's side of the exchange can run there. The cases cover a text handover, a holder
 * whose `<id>-sic` entry was deleted, and a guard taken again once the first result is destroyed.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/single_instance.h"

namespace vemtra::platform {
namespace {

namespace fs = std::filesystem;

// GLib reads XDG_RUNTIME_DIR once, so the private folder is set before any
// test runs; each test uses an identifier of its own.
class RuntimeDir : public ::testing::Environment {
 public:
  // A function-local static, so the path is built once; the process id in the name keeps test
  // processes running at the same time apart.
  static const fs::path& path() {
    static const fs::path dir =
        fs::temp_directory_path() / ("vemtra-si-" + std::to_string(::getpid()));
    return dir;
  }
  void SetUp() override {
    fs::create_directories(path());
    // The third argument 1 replaces any XDG_RUNTIME_DIR inherited from the shell.
    setenv("XDG_RUNTIME_DIR", path().c_str(), 1);
  }
  // Removes the folder together with whatever entries the tests left in it.
  void TearDown() override { fs::remove_all(path()); }
};
// The namespace-scope initializer registers the environment before main runs the tests; gtest
// takes ownership of it, and the variable exists only so the call runs.
const auto* const kRuntimeDir = ::testing::AddGlobalTestEnvironment(new RuntimeDir);

// Whether a second copy, run on another thread while this one serves the
// main loop as the running copy's UI thread would, handed over.
Result<bool> second_copy_hands_over(const std::string& id, const std::string& text) {
  // Atomic because the worker thread writes it while this thread polls it.
  std::atomic<bool> done = false;
  Result<bool> handed_over = false;
  std::thread second([&] {
    Result<InstanceCheck> check = check_single_instance(id, text, [](const std::string&) {});
    // Turns the check into a Result<bool>: handed_over() on success, or the check's error
    // otherwise.
    handed_over = check.ok() ? Result<bool>(check->handed_over()) : Result<bool>(check.error());
    done = true;
  });
  while (!done) g_main_context_iteration(nullptr, FALSE);
  // The join comes after `done` is set, so `handed_over` is complete when it is read.
  second.join();
  return handed_over;
}

TEST(SingleInstance, ASecondCopyHandsItsTextToTheFirst) {
  std::optional<std::string> received;
  Result<InstanceCheck> first =
      check_single_instance("test.handover", "", [&](const std::string& t) { received = t; });
  ASSERT_TRUE(first.ok()) << first.error().message;
  ASSERT_FALSE(first->handed_over());

  // The text contains '|' characters; the expectation below shows they arrive unchanged.
  Result<bool> handed_over = second_copy_hands_over("test.handover", "/home/u|vemtra|--x");
  ASSERT_TRUE(handed_over.ok()) << handed_over.error().message;
  EXPECT_TRUE(handed_over.value());
  EXPECT_EQ(received, "/home/u|vemtra|--x");
}

TEST(SingleInstance, AHolderThatDoesNotListenLetsTheNextCopyStart) {
  Result<InstanceCheck> first = check_single_instance("test.deaf", "", [](const std::string&) {});
  ASSERT_TRUE(first.ok());
  // Deleting the `-sic` entry while `first` still holds the guard leaves the second copy with
  // nothing to hand to; it is expected to start without error and without a handover.
  fs::remove(RuntimeDir::path() / "test.deaf-sic");
  Result<bool> handed_over = second_copy_hands_over("test.deaf", "x");
  ASSERT_TRUE(handed_over.ok()) << handed_over.error().message;
  EXPECT_FALSE(handed_over.value());
}

TEST(SingleInstance, TheGuardIsFreeAgainOnceItsHolderIsGone) {
  std::optional<Result<InstanceCheck>> first =
      check_single_instance("test.again", "", [](const std::string&) {});
  ASSERT_TRUE(first->ok());
  // Destroying the InstanceCheck must release the guard the way process exit would.
  first.reset();  // as when the process ends
  Result<InstanceCheck> next = check_single_instance("test.again", "", [](const std::string&) {});
  ASSERT_TRUE(next.ok()) << next.error().message;
  EXPECT_FALSE(next->handed_over());
  // The new holder has created the `-sic` entry in the runtime folder again.
  EXPECT_TRUE(fs::exists(RuntimeDir::path() / "test.again-sic"));
}

}  // namespace
}  // namespace vemtra::platform
