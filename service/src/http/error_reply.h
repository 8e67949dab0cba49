// The refusal every route of the service answers with: an ApiError as the
// body {"error":{"message","code"}} with its status.
#pragma once

#include "base/result.h"
#include "message.h"

namespace vemtra::service::http {

void send_error(Response& res, const ApiError& error);

}  // namespace vemtra::service::http
