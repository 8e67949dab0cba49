// The clipboard watcher: a thread that notices new clipboard text and hands
// it to `emit`. Which changes count is decided by the pure rules in
// clipboard_rules.h.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "common/status.h"
#include "platform/clipboard.h"

namespace vemtra {

// Starts the detached thread "clipboard-watch", which owns `source` and runs
// for the life of the process. It checks the clipboard 400 ms after each
// change the source reports (every 400 ms for sources that report none). `emit` is called on that
// thread with each reported text; it must not block for long (post to the main loop instead). Fails
// with "failed to spawn clipboard watcher" when the thread cannot be started or `source` is null.
Status start_clipboard_watcher(std::unique_ptr<platform::ClipboardSource> source,
                               std::function<void(const std::string& text)> emit);

}  // namespace vemtra
