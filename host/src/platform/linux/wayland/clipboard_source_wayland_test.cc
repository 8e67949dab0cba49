// The data-control clipboard source against a real compositor (headless
// sway, see CMakeLists.txt): a second data-control client in this process
// owns the selection and answers, or does not answer, as each case needs.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/clipboard_backends.h"
#include "platform/linux/wayland/data_control.h"

namespace vemtra::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the owner writes for one media type; nullopt: it takes the pipe and
// never writes nor closes it.
using Answers = std::map<std::string, std::optional<std::string>>;

// Owns the selection with the types of `answers` and serves them from a
// thread of its own until destroyed.
class Owner {
 public:
  explicit Owner(Answers answers) : answers_(std::move(answers)), control_(DataControl::connect()) {
    if (!control_) return;
    std::vector<std::string> types;
    for (const auto& [type, _] : answers_) types.push_back(type);
    const std::uint32_t before = control_->selection_changes();
    control_->set_selection(types, [this](const std::string& type, UniqueFd pipe) {
      const std::optional<std::string>& value = answers_.at(type);
      if (!value) {
        silent_.push_back(std::move(pipe));
        return;
      }
      (void)write_all(pipe.get(),
                      {reinterpret_cast<const std::uint8_t*>(value->data()), value->size()});
    });
    // The compositor has made it the selection once it announces it back.
    while (control_->selection_changes() == before) {
      if (!control_->dispatch(-1)) return;
    }
    owning_ = true;
    serving_ = std::thread([this] {
      while (!stop_) control_->dispatch(20);
    });
  }
  ~Owner() {
    stop_ = true;
    if (serving_.joinable()) serving_.join();
  }

  bool owning() const { return owning_; }

 private:
  Answers answers_;
  std::unique_ptr<DataControl> control_;
  std::vector<UniqueFd> silent_;  // pipes never answered, held open
  bool owning_ = false;
  std::atomic<bool> stop_ = false;
  std::thread serving_;
};

class WaylandSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::signal(SIGPIPE, SIG_IGN);  // an owner may write to a pipe the source gave up on
    source_ = make_data_control_clipboard_source();
    ASSERT_NE(source_, nullptr) << "no compositor offering data-control";
    seen_ = source_->sequence_number();
  }

  // Makes `answers` the selection and waits until the source has seen it.
  std::unique_ptr<Owner> own(Answers answers) {
    auto owner = std::make_unique<Owner>(std::move(answers));
    EXPECT_TRUE(owner->owning());
    const Clock::time_point end = Clock::now() + 5s;
    while (source_->sequence_number() == seen_ && Clock::now() < end) {
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_NE(source_->sequence_number(), seen_) << "the source never saw the new selection";
    seen_ = source_->sequence_number();
    return owner;
  }

  std::unique_ptr<ClipboardSource> source_;
  std::uint32_t seen_ = 0;
};

TEST_F(WaylandSourceTest, ReadsTextByThePreferredType) {
  auto owner =
      own({{"STRING", "latin"}, {"text/plain;charset=utf-8", "grüße"}, {"image/png", "x"}});
  EXPECT_FALSE(source_->offers_excluded_content());
  EXPECT_EQ(source_->read_text(), "grüße");
}

TEST_F(WaylandSourceTest, MarksOfContentNotToBeTaken) {
  const struct {
    const char* name;
    Answers offer;
    bool excluded;
  } cases[] = {
      {"Windows' exclusion type",
       {{"ExcludeClipboardContentFromMonitorProcessing", ""}, {"text/plain", "a"}},
       true},
      {"the viewer-ignore type", {{"Clipboard Viewer Ignore", ""}, {"text/plain", "a"}}, true},
      {"a password manager's secret",
       {{"x-kde-passwordManagerHint", "secret"}, {"text/plain", "a"}},
       true},
      // The hint alone marks nothing: only its value "secret" does.
      {"a hint of another value",
       {{"x-kde-passwordManagerHint", "public"}, {"text/plain", "a"}},
       false},
      {"a hint that is never answered",
       {{"x-kde-passwordManagerHint", std::nullopt}, {"text/plain", "a"}},
       false},
  };
  for (const auto& c : cases) {
    auto owner = own(c.offer);
    EXPECT_EQ(source_->offers_excluded_content(), c.excluded) << c.name;
  }
}

TEST_F(WaylandSourceTest, GivesUpOnAnOwnerThatNeverAnswers) {
  auto owner = own({{"text/plain;charset=utf-8", std::nullopt}});
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(source_->read_text(), std::nullopt);
  // The reply timeout is one second; a hang would run into the test's limit.
  EXPECT_LT(Clock::now() - start, 3s);
}

TEST_F(WaylandSourceTest, NoTextInAPictureOnlySelection) {
  auto owner = own({{"image/png", "\x89PNG"}});
  EXPECT_EQ(source_->read_text(), std::nullopt);
}

}  // namespace
}  // namespace vemtra::platform
