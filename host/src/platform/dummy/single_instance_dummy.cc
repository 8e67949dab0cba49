// The instance guard where no desktop exists: every copy is the first.
#include "platform/single_instance.h"

namespace vemtra::platform {

// NOLINTNEXTLINE(performance-unnecessary-value-param): the interface's signature, which
// the real backends keep the handler through.
Result<InstanceCheck> check_single_instance(const std::string&, const std::string&,
                                            HandoverHandler) {
  return InstanceCheck{std::make_unique<InstanceGuard>()};
}

}  // namespace vemtra::platform
