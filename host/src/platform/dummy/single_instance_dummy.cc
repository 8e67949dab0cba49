// The instance guard where no desktop exists: every copy is the first.
#include "platform/single_instance.h"

namespace vemtra::platform {

Result<InstanceCheck> check_single_instance(const std::string&, const std::string&,
                                            HandoverHandler) {
  return InstanceCheck{std::make_unique<InstanceGuard>()};
}

}  // namespace vemtra::platform
