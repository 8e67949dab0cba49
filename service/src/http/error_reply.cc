#include "error_reply.h"

#include <nlohmann/json.hpp>

namespace vemtra::service::http {

void send_error(Response& res, const ApiError& error) {
  res.status = error.status;
  res.set_content(
      nlohmann::json{{"error", {{"message", error.message}, {"code", error.code}}}}.dump(),
      "application/json");
}

}  // namespace vemtra::service::http
