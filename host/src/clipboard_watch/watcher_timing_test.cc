// When the watcher reads the clipboard and what the capture gate lets it
// read, against a scripted source and a pause the test holds and releases:
// no test here waits on the clock.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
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
  std::optional<std::string> text = "at start";   // guarded by mutex: none while a picture is held
  std::optional<std::string> picture;             // guarded by mutex: PNG bytes
  std::vector<std::string> owner{"Editor"};       // guarded by mutex
  int reads = 0;                                  // guarded by mutex: texts asked of the owner
  int picture_reads = 0;                          // guarded by mutex: pictures asked of the owner
  std::function<void(Script&)> during_read;       // guarded by mutex: runs inside a read
  std::vector<std::chrono::milliseconds> pauses;  // guarded by mutex: every pause begun
  int permits = 0;                                // guarded by mutex: pauses allowed to end
  int checks = 0;                                 // guarded by mutex
  std::vector<std::string> reported;              // guarded by mutex
  std::vector<std::string> programs;              // guarded by mutex: each report's program

  void copy(const std::string& copied, std::vector<std::string> by = {"Editor"}) {
    put(copied, std::nullopt, std::move(by));
  }

  void copy_picture(const std::string& png, std::vector<std::string> by) {
    put(std::nullopt, png, std::move(by));
  }

  void put(std::optional<std::string> new_text, std::optional<std::string> new_picture,
           std::vector<std::string> by) {
    std::lock_guard lock(mutex);
    text = std::move(new_text);
    picture = std::move(new_picture);
    owner = std::move(by);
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
  bool knows_owners() const override { return true; }
  std::vector<std::string> owner_names() override {
    std::lock_guard lock(script_->mutex);
    return script_->owner;
  }
  std::optional<std::string> read_text() override {
    std::lock_guard lock(script_->mutex);
    ++script_->reads;
    if (script_->during_read) script_->during_read(*script_);
    return script_->text;
  }
  platform::ClipboardPicture read_picture(std::size_t longest) override {
    std::lock_guard lock(script_->mutex);
    ++script_->picture_reads;
    if (!script_->picture || script_->picture->size() > longest) return {};
    return {.kind = platform::ClipboardPicture::Kind::kPng,
            .png = *script_->picture,
            .size = script_->picture->size()};
  }

 private:
  std::shared_ptr<Script> script_;
  bool events_;
  std::uint32_t read_ = 0;
};

std::shared_ptr<Script> start_watching(bool events,
                                       std::shared_ptr<const CaptureGate> gate = nullptr) {
  auto script = std::make_shared<Script>();
  WatcherTiming timing;
  timing.sleep = [script](std::chrono::milliseconds ms) { script->pause(ms); };
  timing.checked = [script] {
    std::lock_guard lock(script->mutex);
    ++script->checks;
    script->changed.notify_all();
  };
  const auto emit = [script](const Copied& copied) {
    std::lock_guard lock(script->mutex);
    const auto* picture = std::get_if<PictureReport>(&copied.report);
    script->reported.push_back(picture != nullptr ? "picture: " + *picture->png
                                                  : std::get<std::string>(copied.report));
    script->programs.push_back(copied.program);
  };
  EXPECT_TRUE(start_clipboard_watcher(std::make_unique<ScriptedSource>(script, events), emit,
                                      std::move(gate), timing)
                  .ok());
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

std::shared_ptr<CaptureGate> gate_excluding(std::vector<std::string> programs) {
  auto gate = std::make_shared<CaptureGate>();
  gate->set({.paused = false, .excluded_programs = std::move(programs)});
  return gate;
}

// One polled check after `copy`: the pause before it ends, then the check.
void check_after(Script& script, int checks, const std::function<void()>& copy) {
  script.await_pause(static_cast<std::size_t>(checks - 1));
  copy();
  script.allow_pause();
  script.await_checks(checks);
}

TEST(CaptureGateInWatcher, AnExcludedProgramsCopyIsNeitherReadNorRemembered) {
  const auto script = start_watching(false, gate_excluding({"secretkeeper"}));
  check_after(*script, 2, [&] { script->copy("hunter2", {"SecretKeeper", "secret-keeper"}); });
  // Had the secret become the last text, this copy would be a repeat.
  check_after(*script, 3, [&] { script->copy("hunter2", {"Editor"}); });
  std::lock_guard lock(script->mutex);
  EXPECT_EQ(script->reported, std::vector<std::string>{"hunter2"});
  EXPECT_EQ(script->programs, std::vector<std::string>{"Editor"});
  EXPECT_EQ(script->reads, 2) << "the text at start and the editor's copy, never the secret";
}

TEST(CaptureGateInWatcher, AnExcludedProgramsPictureIsNeitherReadNorRemembered) {
  const auto script = start_watching(false, gate_excluding({"secretkeeper"}));
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "a screenshot of a password";
  check_after(*script, 2, [&] { script->copy_picture(png, {"SecretKeeper"}); });
  // Had the picture become the last picture, this copy would be a repeat.
  check_after(*script, 3, [&] { script->copy_picture(png, {"Viewer"}); });
  std::lock_guard lock(script->mutex);
  EXPECT_EQ(script->reported, std::vector<std::string>{"picture: " + png});
  EXPECT_EQ(script->programs, std::vector<std::string>{"Viewer"});
  EXPECT_EQ(script->picture_reads, 1) << "only the viewer's picture was asked for";
}

TEST(CaptureGateInWatcher, NothingIsReadWhilePausedNorTakenAfterResuming) {
  auto gate = std::make_shared<CaptureGate>();  // not yet told: closed
  const auto script = start_watching(false, gate);
  check_after(*script, 2, [&] { script->copy("while paused"); });
  check_after(*script, 3, [&] { gate->set({.paused = false, .excluded_programs = {}}); });
  check_after(*script, 4, [&] { script->copy("after resuming"); });
  std::lock_guard lock(script->mutex);
  EXPECT_EQ(script->reported, std::vector<std::string>{"after resuming"})
      << "the copy made while paused is not taken when capture resumes";
  EXPECT_EQ(script->reads, 1) << "neither the text at start nor the paused copy was read";
}

TEST(CaptureGateInWatcher, ACopyThatTakesOverDuringTheReadIsJudgedAgain) {
  const auto script = start_watching(false, gate_excluding({"SecretKeeper"}));
  // The editor's copy passes the gate, but by the time its text is asked
  // for, the excluded program owns the clipboard and answers instead.
  check_after(*script, 2, [&] {
    script->copy("plain", {"Editor"});
    std::lock_guard lock(script->mutex);
    script->during_read = [](Script& s) {
      s.during_read = nullptr;
      s.owner = {"SecretKeeper"};
      s.text = "hunter2";
      ++s.sequence;
    };
  });
  check_after(*script, 3, [] {});
  std::lock_guard lock(script->mutex);
  EXPECT_EQ(script->reported, std::vector<std::string>{});
}

}  // namespace
}  // namespace vemtra
