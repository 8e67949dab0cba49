// When the watcher reads the clipboard, against a scripted source and a
// pause the test holds and releases: no test here waits on the clock.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "clipboard_watch/clipboard_watcher.h"

namespace vemtra {
namespace {

using namespace std::chrono_literals;
constexpr auto kBound = 5s;  // a watcher that never gets there fails instead of hanging

// The clipboard and the watcher's pauses, shared by the test and the
// watcher's thread (which outlives the test).
struct Script {
  std::mutex mutex;
  std::condition_variable changed;
  std::uint32_t sequence = 1;                     // guarded by mutex
  std::string text = "at start";                  // guarded by mutex
  std::vector<std::chrono::milliseconds> pauses;  // guarded by mutex: every pause begun
  int permits = 0;                                // guarded by mutex: pauses allowed to end
  int checks = 0;                                 // guarded by mutex
  std::vector<std::string> reported;              // guarded by mutex

  void copy(const std::string& copied) {
    std::lock_guard lock(mutex);
    text = copied;
    ++sequence;
    changed.notify_all();
  }

  void pause(std::chrono::milliseconds ms) {
    std::unique_lock lock(mutex);
    pauses.push_back(ms);
    changed.notify_all();
    changed.wait(lock, [&] { return permits > 0; });
    --permits;
  }

  // Waits until `count` pauses have begun; answers the last one's length.
  std::chrono::milliseconds await_pause(std::size_t count) {
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, kBound, [&] { return pauses.size() >= count; }));
    return pauses.empty() ? 0ms : pauses.back();
  }

  void allow_pause() {
    std::lock_guard lock(mutex);
    ++permits;
    changed.notify_all();
  }

  void await_checks(int count) {
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, kBound, [&] { return checks >= count; }));
  }
};

class ScriptedSource final : public platform::ClipboardSource {
 public:
  ScriptedSource(std::shared_ptr<Script> script, bool events)
      : script_(std::move(script)), events_(events) {}

  bool reports_changes() const override { return events_; }
  void wait_for_change() override {
    std::unique_lock lock(script_->mutex);
    script_->changed.wait(lock, [&] { return script_->sequence != read_; });
  }
  std::uint32_t sequence_number() override {
    std::lock_guard lock(script_->mutex);
    return read_ = script_->sequence;
  }
  bool offers_excluded_content() override { return false; }
  std::optional<std::string> read_text() override {
    std::lock_guard lock(script_->mutex);
    return script_->text;
  }

 private:
  std::shared_ptr<Script> script_;
  bool events_;
  std::uint32_t read_ = 0;
};

std::shared_ptr<Script> start_watching(bool events) {
  auto script = std::make_shared<Script>();
  WatcherTiming timing;
  timing.sleep = [script](std::chrono::milliseconds ms) { script->pause(ms); };
  timing.checked = [script] {
    std::lock_guard lock(script->mutex);
    ++script->checks;
    script->changed.notify_all();
  };
  const auto emit = [script](ClipboardReport report) {
    std::lock_guard lock(script->mutex);
    script->reported.push_back(std::get<std::string>(report));
  };
  EXPECT_TRUE(
      start_clipboard_watcher(std::make_unique<ScriptedSource>(script, events), emit, timing).ok());
  script->await_checks(1);  // the text at start has been read
  return script;
}

TEST(WatcherTiming, ABurstOfReportedChangesIsReadOnceWhenItSettles) {
  const auto script = start_watching(true);
  script->copy("one");
  EXPECT_EQ(script->await_pause(1), 30ms);
  script->copy("two");
  script->copy("three");
  script->allow_pause();
  // The burst went on during the pause: one more quiet period.
  EXPECT_EQ(script->await_pause(2), 30ms);
  script->allow_pause();
  script->await_checks(2);
  std::lock_guard lock(script->mutex);
  EXPECT_EQ(script->reported, std::vector<std::string>{"three"});
  EXPECT_EQ(script->pauses.size(), 2u) << "an idle watcher waits for the source, not the clock";
}

TEST(WatcherTiming, ABurstThatGoesOnIsReadWithinThePollInterval) {
  const auto script = start_watching(true);
  script->copy("0");
  for (int i = 1; i <= 400 / 30; ++i) {
    script->await_pause(static_cast<std::size_t>(i));
    script->copy(std::to_string(i));
    script->allow_pause();
  }
  script->await_checks(2);
  std::lock_guard lock(script->mutex);
  EXPECT_EQ(script->reported, std::vector<std::string>{std::to_string(400 / 30)});
}

TEST(WatcherTiming, ASourceThatReportsNothingIsPolledEvery400Ms) {
  const auto script = start_watching(false);
  EXPECT_EQ(script->await_pause(1), 400ms);
  script->copy("polled");
  script->allow_pause();
  script->await_checks(2);
  EXPECT_EQ(script->await_pause(2), 400ms);
  std::lock_guard lock(script->mutex);
  EXPECT_EQ(script->reported, std::vector<std::string>{"polled"});
}

}  // namespace
}  // namespace vemtra
