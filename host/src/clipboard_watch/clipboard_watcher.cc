#include "clipboard_watch/clipboard_watcher.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "clipboard_watch/clipboard_rules.h"
#include "platform/thread.h"
#include "text/unicode_text.h"

namespace vemtra {

namespace {

std::optional<std::string> read_valid_text(platform::ClipboardSource& source) {
  std::optional<std::string> text = source.read_text();
  if (text && !text::is_valid_utf8(*text)) text = text::to_valid_utf8(*text);
  return text;
}

// The names of the clipboard's owner when the gate may let its copy
// through; nullopt when it keeps the copy out. While paused the owner is
// not even asked.
std::optional<std::vector<std::string>> admitted_owner(platform::ClipboardSource& source,
                                                       const CaptureGate* gate) {
  if (gate != nullptr && !gate->open()) return std::nullopt;
  std::vector<std::string> owner = source.owner_names();
  if (gate != nullptr && !gate->admits(owner)) return std::nullopt;
  return owner;
}

// Waits for the next change worth a look: for a source that reports
// changes, until one came and then a quiet period passed without another
// (at most the poll interval in all); otherwise one poll interval.
void await_change(platform::ClipboardSource& source, const WatcherTiming& timing) {
  if (!source.reports_changes()) return timing.sleep(timing.poll);
  source.wait_for_change();
  std::uint32_t seen = source.sequence_number();
  const auto rounds = timing.quiet.count() > 0 ? std::max<long>(1, timing.poll / timing.quiet) : 1;
  for (long round = 0; round < rounds; ++round) {
    timing.sleep(timing.quiet);
    const std::uint32_t now = source.sequence_number();
    if (now == seen) break;
    seen = now;
  }
}

// Runs for the life of the process. Nothing may escape: a failure to read
// or to emit only costs that one change.
void watch(std::unique_ptr<platform::ClipboardSource> source,
           const std::function<void(Copied)>& emit, const CaptureGate* gate,
           const WatcherTiming& timing) {
  WatchState state;
  try {
    state.previous_sequence = source->sequence_number();
    // The text present at start is remembered, never reported; and read
    // only when the gate would let it through.
    if (admitted_owner(*source, gate)) state.last_text = read_valid_text(*source);
  } catch (...) {
  }
  if (timing.checked) timing.checked();

  // The clipboard changed while it was being read: look again without
  // waiting for a further change.
  bool again = false;
  for (;;) {
    try {
      if (again) {
        timing.sleep(timing.quiet);
      } else {
        await_change(*source, timing);
      }
      again = false;
      const std::uint32_t sequence = source->sequence_number();
      if (clipboard_may_have_changed(state, sequence)) {
        ClipboardChange change;
        change.sequence = sequence;
        const std::optional<std::vector<std::string>> owner = admitted_owner(*source, gate);
        change.excluded = !owner || source->offers_excluded_content();
        if (!change.excluded) change.text = read_valid_text(*source);
        // What was read may belong to a newer owner, one the gate has not
        // judged: it is not taken, and the newer copy is looked at next.
        again = gate != nullptr && !change.excluded && source->sequence_number() != sequence;
        if (!again && !change.excluded && !change.text) {
          change.picture = source->read_picture(kLongestReportedPicture);
          again = gate != nullptr && source->sequence_number() != sequence;
        }
        std::optional<ClipboardReport> report;
        if (!again) report = take_clipboard_change(state, std::move(change));
        if (report) emit({std::move(*report), owner->empty() ? std::string() : owner->front()});
      }
    } catch (...) {
    }
    if (timing.checked) timing.checked();
  }
}

}  // namespace

Status start_clipboard_watcher(std::unique_ptr<platform::ClipboardSource> source,
                               std::function<void(Copied copied)> emit,
                               std::shared_ptr<const CaptureGate> gate, WatcherTiming timing) {
  if (!source || !emit) return Error{"failed to spawn clipboard watcher"};
  try {
    std::thread thread([source = std::move(source), emit = std::move(emit), gate = std::move(gate),
                        timing = std::move(timing)]() mutable {
      platform::name_this_thread("clipboard-watch");
      watch(std::move(source), emit, gate.get(), timing);
    });
    thread.detach();
  } catch (const std::exception&) {
    return Error{"failed to spawn clipboard watcher"};
  }
  return {};
}

}  // namespace vemtra
