// Expected<T, E>: a value or an error, returned across module boundaries so
// that no exception crosses a thread, a C callback or a GTK boundary. The host
// and the service each name their own error type and alias this template.
#pragma once

#include <optional>
#include <utility>
#include <variant>

namespace vemtra {

template <class T, class E>
class [[nodiscard]] Expected {
 public:
  // Implicit on purpose, so that a function returns its value or its error.
  Expected(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
  Expected(E error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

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
  const E& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, E> v_;
};

// Expected<void, E>: success or an error.
template <class E>
class [[nodiscard]] Expected<void, E> {
 public:
  Expected() = default;
  Expected(E error) : error_(std::move(error)) {}  // NOLINT

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }

  // REQUIRES: !ok()
  const E& error() const { return *error_; }

 private:
  std::optional<E> error_;
};

}  // namespace vemtra
