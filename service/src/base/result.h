// Result<T>: a value or an ApiError. Every module of the service answers with
// these at its boundary; the HTTP layer turns an ApiError into the refusal
// body {"error":{"message","code"}} with its status.
#pragma once

#include <chrono>
#include <string>
#include <utility>

#include "common/expected.h"

namespace vemtra::service {

struct ApiError {
  int status = 500;
  std::string message;
  std::string code;
  // Sent as Retry-After when above zero: when the caller may try again.
  std::chrono::seconds retry_after{0};
};

inline ApiError bad_request(std::string message, std::string code = "invalid_request") {
  return {400, std::move(message), std::move(code)};
}
inline ApiError not_found(std::string message = "Not found") {
  return {404, std::move(message), "not_found"};
}
inline ApiError conflict(std::string message, std::string code = "conflict") {
  return {409, std::move(message), std::move(code)};
}
inline ApiError forbidden(std::string message, std::string code = "forbidden") {
  return {403, std::move(message), std::move(code)};
}

template <class T>
using Result = Expected<T, ApiError>;

using Status = Result<void>;

}  // namespace vemtra::service
