// The opener that opens nothing: every request is remembered instead.
#include "platform/dummy/recording_opener.h"

namespace vemtra::platform {

std::unique_ptr<Opener> make_opener() { return std::make_unique<RecordingOpener>(); }

}  // namespace vemtra::platform
