// Which clipboard changes the watcher reports: plain state and pure
// functions, so every rule can be tested without a display.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vemtra {

inline constexpr std::size_t kLongestReportedText = 100'000;  // Unicode scalar values

struct WatchState {
  std::uint32_t previous_sequence = 0;   // 0: the system keeps no counter
  std::optional<std::string> last_text;  // the last text read, reported or not
};

// What the watcher saw after the sequence number moved. `text` is not read
// (nullopt) when the content is excluded.
struct ClipboardChange {
  std::uint32_t sequence = 0;
  bool excluded = false;
  std::optional<std::string> text;  // nullopt: no text, or it could not be read
};

// True when a check must look at the clipboard: the counter moved, or
// either side is 0 and so says nothing.
bool clipboard_may_have_changed(const WatchState& state, std::uint32_t sequence);

// Applies one change to `state` and returns the text to report, if any.
// An excluded or unreadable change leaves the last text alone; a repeat of
// the last text, a blank text (only White_Space) and a text longer than
// kLongestReportedText are not reported, but do become the last text, so a
// long text copied again is not reported later either.
std::optional<std::string> take_clipboard_change(WatchState& state, ClipboardChange change);

}  // namespace vemtra
