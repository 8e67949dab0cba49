// Completion order: an upload's object is published before its clip is
// inserted, so a crash between the two leaves an object no clip names.
// After a restart the sweeper deletes such objects once they are older
// than kOrphanAge, and never one a clip names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <variant>

#include "harness.h"
#include "storage/object_store.h"

namespace vemtra::service::testing {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> objects_under(const fs::path& storage) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(storage / "objects", ec)) {
    if (entry.is_regular_file()) found.push_back(entry.path());
  }
  return found;
}

void backdate(const fs::path& file, std::chrono::seconds by) {
  const auto when = std::time(nullptr) - by.count();
  const utimbuf times{when, when};
  ASSERT_EQ(::utime(file.c_str(), &times), 0);
}

TEST(Orphans, ACrashBetweenCompletionAndInsertLeavesNoObjectAfterRestart) {
  TempDir dir;
  const auto data = dir.path() / "data";
  auto service = std::make_unique<ServiceProcess>(data);
  sign_up(*service, "alice@example.com");

  // A file clip whose object is named.
  const auto plain = dir.path() / "named.txt";
  std::ofstream(plain) << "named body";
  ASSERT_EQ(run_admin(data, {"seed-plain-file", "alice@example.com", plain.string()}), 0);
  const auto named = objects_under(data / "storage");
  ASSERT_EQ(named.size(), 1u);

  // An upload completed by a process that died before inserting its clip.
  storage::StorageConfig config;
  config.root = data / "storage";
  config.public_url = service->origin();
  auto store = storage::ObjectStore::open(config);
  ASSERT_TRUE(store.ok());
  const std::string body = "orphan body";
  auto grant = store.value()->request_upload("alice", body.size());
  ASSERT_TRUE(grant.ok());
  const auto& single = std::get<storage::SingleGrant>(grant.value());
  const auto write_body = [&](int fd, std::uint64_t want, int&) -> std::uint64_t {
    return ::write(fd, body.data(), want) == static_cast<ssize_t>(want) ? want : 0;
  };
  const auto etag =
      store.value()->receive({single.key, single.upload_id, 0, body.size()}, write_body).etag;
  ASSERT_TRUE(etag.ok()) << etag.error().message;
  ASSERT_TRUE(store.value()->complete(single.key, std::nullopt, {}).ok());
  service->kill_hard();
  ASSERT_EQ(objects_under(data / "storage").size(), 2u);

  // Both were written long ago; a fresh orphan waits for its age.
  for (const auto& file : objects_under(data / "storage")) backdate(file, storage::kOrphanAge * 2);
  auto fresh = store.value()->request_upload("alice", body.size());
  const auto& fresh_single = std::get<storage::SingleGrant>(fresh.value());
  ASSERT_TRUE(store.value()
                  ->receive({fresh_single.key, fresh_single.upload_id, 0, body.size()}, write_body)
                  .etag.ok());
  ASSERT_TRUE(store.value()->complete(fresh_single.key, std::nullopt, {}).ok());

  service = std::make_unique<ServiceProcess>(data);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (objects_under(data / "storage").size() > 2 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  auto left = objects_under(data / "storage");
  std::sort(left.begin(), left.end());
  ASSERT_EQ(left.size(), 2u);
  EXPECT_TRUE(fs::exists(named[0])) << "the named object was swept";
  EXPECT_TRUE(fs::exists(data / "storage" / "objects" / fresh_single.key))
      << "a fresh orphan was swept";
}

}  // namespace
}  // namespace vemtra::service::testing
