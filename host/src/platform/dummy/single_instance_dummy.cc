// The instance guard where no desktop exists: every copy is the first.
#include "platform/single_instance.h"

namespace vemtra::platform {

// The interface's signature, which the real backends keep the handler through.
// NOLINTBEGIN(performance-unnecessary-value-param)
Result<InstanceCheck> check_single_instance(const std::string&, const std::string&,
                                            HandoverHandler) {
  return InstanceCheck{std::make_unique<InstanceGuard>()};
}
// NOLINTEND(performance-unnecessary-value-param)

}  // namespace vemtra::platform
