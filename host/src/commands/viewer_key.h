// The viewer's file key: one optional text in memory only, shared by all
// windows and lost when the process ends. Thread-safe.
#pragma once

#include <mutex>
#include <optional>

#include "common/secret_text.h"

namespace vemtra {

class ViewerKey {
 public:
  // nullopt empties it.
  void set(std::optional<SecretText> value) {
    std::lock_guard lock(mu_);
    value_ = std::move(value);
  }
  std::optional<SecretText> get() const {
    std::lock_guard lock(mu_);
    return value_;
  }

 private:
  mutable std::mutex mu_;
  std::optional<SecretText> value_;  // guarded by mu_
};

}  // namespace vemtra
