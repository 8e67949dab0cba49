// The clipboard watcher: a thread that notices new clipboard text, or a
// picture where there is no text, and hands it to `emit`. Which changes
// count is decided by the pure rules in clipboard_rules.h, which changes may
// be read at all by the CaptureGate.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "clipboard_watch/capture_gate.h"
#include "clipboard_watch/clipboard_rules.h"
#include "common/status.h"
#include "platform/clipboard.h"

namespace vemtra {

// When the watcher looks at the clipboard. Tests pass their own pauses.
struct WatcherTiming {
  // Sources that report changes as they happen: the clipboard is read once
  // this long has passed without a further change, so a burst (a program
  // setting the clipboard several times over) is taken as one and the new
  // owner is ready to answer. A burst that goes on is read after `poll`.
  std::chrono::milliseconds quiet{30};
  // Sources that report nothing are checked this often.
  std::chrono::milliseconds poll{400};
  std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds ms) {
    std::this_thread::sleep_for(ms);
  };
  // Called on the watcher's thread once it has read the clipboard at start,
  // then after every check, reported or not; unset: nothing.
  std::function<void()> checked;
};

// One reported copy: what was copied and the name of the program that
// owned the clipboard (empty where the source cannot tell).
struct Copied {
  ClipboardReport report;
  std::string program;
};

// Starts the detached thread "clipboard-watch", which owns `source` and runs
// for the life of the process. `emit` is called on that thread with each
// reported copy; it must not block for long (post to the main loop
// instead). A copy the gate keeps out is neither read nor remembered; with
// no gate every copy may be read. Fails with "failed to spawn clipboard
// watcher" when the thread cannot be started or `source` is null.
Status start_clipboard_watcher(std::unique_ptr<platform::ClipboardSource> source,
                               std::function<void(Copied copied)> emit,
                               std::shared_ptr<const CaptureGate> gate, WatcherTiming timing = {});

}  // namespace vemtra
