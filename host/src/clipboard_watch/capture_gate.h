// What the Client lets the watcher take: nothing while capture is paused,
// nothing owned by a program it excludes. Applied before any content is
// asked of the owner, so a paused or excluded copy never leaves it.
#pragma once

#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vemtra {

struct CaptureRules {
  bool paused = false;
  std::vector<std::string> excluded_programs;
};

// True when one of `owner_names` is one of `excluded_programs`, letter case
// aside (a window class reads "KeePassXC", a process name "keepassxc").
bool is_excluded_program(std::span<const std::string> owner_names,
                         std::span<const std::string> excluded_programs);

// Set by the Client's command on the main loop, read by the watcher's
// thread.
class CaptureGate {
 public:
  void set(CaptureRules rules);

  // False while paused, and until the Client has first said what it
  // allows: a pause kept from the last run holds from the start.
  bool open() const;

  // Whether a copy owned by the program going by `owner_names` may be read.
  bool admits(std::span<const std::string> owner_names) const;

 private:
  mutable std::mutex mutex_;
  std::optional<CaptureRules> rules_;  // guarded by mutex_; nullopt until set
};

}  // namespace vemtra
