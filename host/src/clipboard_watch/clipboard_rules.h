// Which clipboard changes the watcher reports: plain state and pure
// functions, so every rule can be tested without a display.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/clipboard.h"

namespace vemtra {

inline constexpr std::size_t kLongestReportedText = 100'000;  // Unicode scalar values
inline constexpr std::size_t kLongestReportedPicture = std::size_t{32} << 20;  // bytes of PNG

// A picture told apart from another without keeping its bytes: its length
// and a 64-bit hash of them. A picture over the limit was never read whole,
// so its length alone stands for it.
struct PictureDigest {
  std::uint64_t size = 0;
  std::size_t hash = 0;
  bool operator==(const PictureDigest&) const = default;
};

struct WatchState {
  std::uint32_t previous_sequence = 0;        // 0: the system keeps no counter
  std::optional<std::string> last_text;       // the last text read, reported or not
  std::optional<PictureDigest> last_picture;  // the last picture read, reported or not
};

// What the watcher saw after the sequence number moved. Neither `text` nor
// `picture` is read when the content is excluded, and `picture` only when
// there is no text.
struct ClipboardChange {
  std::uint32_t sequence = 0;
  bool excluded = false;
  std::optional<std::string> text;  // nullopt: no text, or it could not be read
  platform::ClipboardPicture picture;
};

// A copied picture within the limit: PNG bytes (their signature checked).
struct PictureReport {
  std::shared_ptr<const std::string> png;
};

// A copied picture that was not read: `size` bytes of PNG, over `limit`.
struct PictureTooLarge {
  std::uint64_t size = 0;
  std::uint64_t limit = kLongestReportedPicture;
};

// What one change reports: a text, a picture, or a picture too large to send.
using ClipboardReport = std::variant<std::string, PictureReport, PictureTooLarge>;

// True when a check must look at the clipboard: the counter moved, or
// either side is 0 and so says nothing.
bool clipboard_may_have_changed(const WatchState& state, std::uint32_t sequence);

// True when `bytes` begin with the PNG signature.
bool looks_like_png(std::string_view bytes);

// Applies one change to `state` and returns what to report, if anything.
// Texts: an excluded or unreadable change leaves the last text alone; a
// repeat of the last text, a blank text (only White_Space) and a text longer
// than kLongestReportedText are not reported, but do become the last text,
// so a long text copied again is not reported later either.
// Pictures, when there is no text, follow the same rule of repeats: a
// picture equal to the last picture (a too-large one: of equal size) is not
// reported. The program's own picture copies are not reported and make the
// next picture, whatever it is, new. Bytes that are not a PNG are ignored.
std::optional<ClipboardReport> take_clipboard_change(WatchState& state, ClipboardChange change);

}  // namespace vemtra
