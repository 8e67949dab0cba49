/*
 * Turns an ApiError into the response: its status, a Retry-After header carrying retry_after's
 * count when above zero, and a JSON error body.
 */
#include "error_reply.h"

#include <nlohmann/json.hpp>
#include <string>

namespace vemtra::service::http {

void send_error(Response& res, const ApiError& error) {
  res.status = error.status;
  if (error.retry_after.count() > 0) {
    res.set_header("Retry-After", std::to_string(error.retry_after.count()));
  }
  res.set_content(
      nlohmann::json{{"error", {{"message", error.message}, {"code", error.code}}}}.dump(),
      "application/json");
}

}  // namespace vemtra::service::http
