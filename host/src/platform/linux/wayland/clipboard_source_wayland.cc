// The watcher's view of the clipboard through a data-control device: every
// selection the compositor announces counts as a change, and reading asks
// its owner through a pipe. Only the regular selection is watched, never
// the primary (mouse) one: only explicit copies count.
#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <string_view>

#include "platform/clipboard_marks.h"
#include "platform/linux/clipboard_backends.h"
#include "platform/linux/wayland/data_control.h"

namespace vemtra::platform {
namespace {

using Clock = std::chrono::steady_clock;

// As for X11 owners: an owner silent for this long has no text to give, and
// no owner may send without end, nor drip its content (or what is drained
// past a limit) for longer than kLongestTransfer (a local pipe moves
// kLongestRead in well under that).
constexpr auto kReplyTimeout = std::chrono::seconds(1);
constexpr auto kLongestTransfer = std::chrono::seconds(10);
constexpr std::size_t kLongestRead = std::size_t{64} << 20;

// Text types in the order we prefer them: the first two are UTF-8 by name.
constexpr std::array<std::string_view, 4> kTextTypes = {"text/plain;charset=utf-8", "UTF8_STRING",
                                                        "text/plain", "STRING"};
constexpr std::string_view kPngType = "image/png";

// What one pipe brought: its content, or nothing when the owner failed or
// sent more than the limit (`too_large`, with `size` the bytes it sent).
struct PipeRead {
  std::optional<std::string> content;
  bool too_large = false;
  std::uint64_t size = 0;
};

// Reads the pipe to its end. No content when the owner stays silent for
// kReplyTimeout, the pipe fails, or the transfer takes longer than
// kLongestTransfer; content past `longest` is drained and dropped.
PipeRead read_to_end(const UniqueFd& pipe, std::size_t longest) {
  const Clock::time_point end = Clock::now() + kLongestTransfer;
  PipeRead read;
  std::string content;
  char buffer[64 * 1024];
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return {};
    pollfd readable{pipe.get(), POLLIN, 0};
    const int wait_ms = static_cast<int>(
        std::min(left, std::chrono::duration_cast<std::chrono::milliseconds>(kReplyTimeout))
            .count());
    int ready = 0;
    while ((ready = ::poll(&readable, 1, wait_ms)) < 0 && errno == EINTR) {
    }
    if (ready <= 0) return {};
    const ssize_t n = ::read(pipe.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return {};
    }
    if (n == 0) break;
    read.size += static_cast<std::uint64_t>(n);
    if (read.size > longest) {
      read.too_large = true;
      content = std::string();
      continue;
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
  if (!read.too_large) read.content = std::move(content);
  return read;
}

class WaylandClipboardSource final : public ClipboardSource {
 public:
  explicit WaylandClipboardSource(std::unique_ptr<DataControl> control)
      : control_(std::move(control)) {}

  std::uint32_t sequence_number() override {
    control_->dispatch(0);
    reported_ = control_->selection_changes();
    return reported_;
  }

  bool reports_changes() const override { return true; }

  void wait_for_change() override {
    // A broken connection ends the wait; the watcher's pause between checks
    // keeps that from spinning.
    while (control_->selection_changes() == reported_) {
      if (!control_->dispatch(-1)) return;
    }
  }

  bool offers_excluded_content() override {
    if (std::any_of(kExcludingFormats.begin(), kExcludingFormats.end(),
                    [&](std::string_view type) { return offers(type); })) {
      return true;
    }
    if (!offers(kPasswordHintFormat)) return false;
    const std::optional<std::string> hint = read(kPasswordHintFormat, kLongestRead).content;
    return hint && *hint == kPasswordHintSecret;
  }

  std::optional<std::string> read_text() override {
    for (std::string_view type : kTextTypes) {
      if (offers(type)) return read(type, kLongestRead).content;
    }
    return std::nullopt;  // a picture or files only, or no selection
  }

  ClipboardPicture read_picture(std::size_t longest) override {
    if (offers(kOwnCopyType)) return {.kind = ClipboardPicture::Kind::kOwn, .png = {}, .size = 0};
    if (!offers(kPngType)) return {};
    PipeRead png = read(kPngType, longest);
    if (png.too_large)
      return {.kind = ClipboardPicture::Kind::kTooLarge, .png = {}, .size = png.size};
    if (!png.content) return {};
    return {.kind = ClipboardPicture::Kind::kPng, .png = std::move(*png.content), .size = png.size};
  }

 private:
  bool offers(std::string_view type) const {
    const std::vector<std::string>& types = control_->offered_types();
    return std::find(types.begin(), types.end(), type) != types.end();
  }

  PipeRead read(std::string_view type, std::size_t longest) {
    std::optional<UniqueFd> pipe = control_->receive(std::string(type));
    if (!pipe) return {};
    return read_to_end(*pipe, longest);
  }

  std::unique_ptr<DataControl> control_;
  std::uint32_t reported_ = 0;  // what sequence_number() last answered
};

}  // namespace

std::unique_ptr<ClipboardSource> make_data_control_clipboard_source() {
  std::unique_ptr<DataControl> control = DataControl::connect();
  if (!control) return nullptr;
  return std::make_unique<WaylandClipboardSource>(std::move(control));
}

}  // namespace vemtra::platform
