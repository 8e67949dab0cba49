// HashGate: how many password hashes run at once. Each Argon2id run holds
// its memory cost (19 MiB) for its whole time, so a burst of logins would
// otherwise take the process's memory with it; past the bound, a caller
// waits briefly for a turn and is then told the service is busy.
//
// Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "base/result.h"

namespace vemtra::service::model {

inline constexpr std::size_t kConcurrentHashes = 4;
inline constexpr std::chrono::seconds kHashWait{3};

// The refusal of a caller that found no turn.
ApiError hashing_busy();

class HashGate {
 public:
  explicit HashGate(std::size_t slots) : free_(slots) {}

  // One turn, held until destroyed; empty when none came free in `wait`.
  class Turn {
   public:
    explicit Turn(HashGate* gate) : gate_(gate) {}
    ~Turn();
    Turn(Turn&& other) noexcept : gate_(other.gate_) { other.gate_ = nullptr; }
    Turn& operator=(Turn&&) = delete;
    explicit operator bool() const { return gate_ != nullptr; }

   private:
    HashGate* gate_;
  };
  Turn enter(std::chrono::milliseconds wait);

  // The process's gate, with kConcurrentHashes turns.
  static HashGate& shared();

 private:
  std::mutex mu_;
  std::condition_variable freed_;
  std::size_t free_;  // GUARDED_BY(mu_)
};

}  // namespace vemtra::service::model
