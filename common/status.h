// Result<T>: a value or an Error, returned across module boundaries. The
// error's message is what the Client receives unchanged.
#pragma once

#include <string>

#include "common/expected.h"

namespace vemtra {

struct Error {
  std::string message;
};

template <class T>
using Result = Expected<T, Error>;

// Success or an Error.
using Status = Result<void>;

}  // namespace vemtra
