// Result<T>: a value or an ApiError. Every module of the service answers with
// these at its boundary; the HTTP layer turns an ApiError into the refusal
// body {"error":{"message","code"}} with its status.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace vemtra::service {

struct ApiError {
  int status = 500;
  std::string message;
  std::string code;
};

inline ApiError bad_request(std::string message, std::string code = "invalid_request") {
  return {400, std::move(message), std::move(code)};
}
inline ApiError not_found(std::string message = "Not found") { return {404, std::move(message), "not_found"}; }
inline ApiError conflict(std::string message, std::string code = "conflict") {
  return {409, std::move(message), std::move(code)};
}
inline ApiError forbidden(std::string message, std::string code = "forbidden") {
  return {403, std::move(message), std::move(code)};
}

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit on purpose
  Result(ApiError error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // REQUIRES: ok()
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // REQUIRES: !ok()
  const ApiError& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, ApiError> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(ApiError error) : error_(std::move(error)) {}  // NOLINT: implicit on purpose

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  // REQUIRES: !ok()
  const ApiError& error() const { return *error_; }

 private:
  std::optional<ApiError> error_;
};

using Status = Result<void>;

}  // namespace vemtra::service
