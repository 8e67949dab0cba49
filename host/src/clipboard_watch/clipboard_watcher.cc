#include "clipboard_watch/clipboard_watcher.h"

#include <chrono>
#include <exception>
#include <thread>
#include <utility>

#include "clipboard_watch/clipboard_rules.h"
#include "platform/thread.h"
#include "text/unicode_text.h"

namespace vemtra {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(400);

std::optional<std::string> read_valid_text(platform::ClipboardSource& source) {
  std::optional<std::string> text = source.read_text();
  if (text && !text::is_valid_utf8(*text)) text = text::to_valid_utf8(*text);
  return text;
}

// Runs for the life of the process. Nothing may escape: a failure to read
// or to emit only costs that one change.
void watch(std::unique_ptr<platform::ClipboardSource> source,
           const std::function<void(const std::string&)>& emit) {
  WatchState state;
  try {
    state.previous_sequence = source->sequence_number();
    // The text present at start is remembered, never reported.
    state.last_text = read_valid_text(*source);
  } catch (...) {
  }

  for (;;) {
    // The pause follows a change even when the source reports changes as
    // they happen: bursts of changes are taken as one, and an owner has time
    // to get ready to answer.
    try {
      source->wait_for_change();
    } catch (...) {
    }
    std::this_thread::sleep_for(kPollInterval);
    try {
      const std::uint32_t sequence = source->sequence_number();
      if (!clipboard_may_have_changed(state, sequence)) continue;
      ClipboardChange change;
      change.sequence = sequence;
      change.excluded = source->offers_excluded_content();
      if (!change.excluded) change.text = read_valid_text(*source);
      if (std::optional<std::string> text = take_clipboard_change(state, std::move(change))) {
        emit(*text);
      }
    } catch (...) {
    }
  }
}

}  // namespace

Status start_clipboard_watcher(std::unique_ptr<platform::ClipboardSource> source,
                               std::function<void(const std::string& text)> emit) {
  if (!source || !emit) return Error{"failed to spawn clipboard watcher"};
  try {
    std::thread thread([source = std::move(source), emit = std::move(emit)]() mutable {
      platform::name_this_thread("clipboard-watch");
      watch(std::move(source), emit);
    });
    thread.detach();
  } catch (const std::exception&) {
    return Error{"failed to spawn clipboard watcher"};
  }
  return {};
}

}  // namespace vemtra
