// The guard against a second running copy, with a handover: a second copy
// sends its working directory and arguments to the first and ends.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/status.h"

namespace vemtra::platform {

// Receives handovers on the UI thread's main loop while it lives.
class InstanceGuard {
 public:
  virtual ~InstanceGuard() = default;
};

struct InstanceCheck {
  // Set when this copy is the first one; null when it handed over.
  std::unique_ptr<InstanceGuard> guard;
  bool handed_over() const { return guard == nullptr; }
};

// The handover text: the working directory and each argument, joined with
// "|".
using HandoverHandler = std::function<void(const std::string& text)>;

// Takes the guard named after `identifier`. When another copy holds it and
// answers, sends it `handover_text` (waiting at most 10 s for it to be taken)
// and answers a check without a guard. When the other copy holds the guard
// but no longer answers, this copy starts normally. on_handover runs on the
// UI thread. Fails only when the guard cannot be created at all.
Result<InstanceCheck> check_single_instance(const std::string& identifier,
                                            const std::string& handover_text,
                                            HandoverHandler on_handover);

}  // namespace vemtra::platform
