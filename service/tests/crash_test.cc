// Nothing answered is lost: the service is killed with SIGKILL in the middle
// of a load of creates and restarted on the same data folder.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "harness.h"

namespace vemtra::service::testing {
namespace {

TEST(CrashRecovery, EveryAnsweredCreateSurvivesAndTheFeedContinues) {
  TempDir dir;
  const auto data = dir.path() / "data";
  auto service = std::make_unique<ServiceProcess>(data);
  auto setup = sign_up(*service, "crash@example.com");
  register_key(setup, key_id('a'), 'A');
  const auto token = setup.token();

  std::mutex mutex;
  std::map<std::string, int> answered;  // clip id -> rev it was answered with
  std::atomic<int> next{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  writers.reserve(4);
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([&, origin = service->origin()] {
      Api api(origin, token);
      while (!stop) {
        const int n = next++;
        const auto made = api.post("/api/clips", {{"content", envelope(key_id('a'))},
                                                  {"encrypted", true},
                                                  {"contentHash", content_hash(n)},
                                                  {"deviceSource", "desktop"}});
        if (made.status != 201) continue;  // killed mid-request: no answer
        std::lock_guard lock(mutex);
        answered[made.body["clip"]["id"]] = made.body["clip"]["rev"];
      }
    });
  }
  while (true) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard lock(mutex);
    if (answered.size() >= 100) break;
  }
  service->kill_hard();
  stop = true;
  for (auto& t : writers) t.join();

  service = std::make_unique<ServiceProcess>(data);
  Api api(service->origin(), token);
  std::map<std::string, int> stored;
  int since = 0;
  for (bool more = true; more;) {
    const auto page = api.get("/api/clips/changes?since=" + std::to_string(since)).body;
    for (const auto& change : page["changes"]) stored[change["id"]] = change["rev"];
    since = page["rev"];
    more = page["hasMore"];
  }
  int highest_answered = 0;
  for (const auto& [id, rev] : answered) {
    ASSERT_EQ(stored.count(id), 1u) << "answered clip lost: " << id;
    EXPECT_EQ(stored[id], rev);
    highest_answered = std::max(highest_answered, rev);
  }
  EXPECT_GE(static_cast<int>(stored.size()), static_cast<int>(answered.size()));
  EXPECT_EQ(since, static_cast<int>(stored.size()));  // one revision per create, none reused

  // A client whose cursor was the highest answered revision catches up, and
  // the next change takes the next revision.
  const auto made = api.post("/api/clips", {{"content", envelope(key_id('a'))},
                                            {"encrypted", true},
                                            {"contentHash", content_hash(1'000'000)},
                                            {"deviceSource", "desktop"}});
  ASSERT_EQ(made.status, 201) << made.raw;
  EXPECT_EQ(made.body["clip"]["rev"], since + 1);
  const auto catch_up =
      api.get("/api/clips/changes?since=" + std::to_string(highest_answered)).body;
  EXPECT_EQ(catch_up["changes"].back()["id"], made.body["clip"]["id"]);
  EXPECT_EQ(catch_up["changes"].size(), static_cast<std::size_t>(since + 1 - highest_answered));
}

}  // namespace
}  // namespace vemtra::service::testing
