/*
 * Hands out a fixed number of turns under one mutex. enter() waits on the condition variable until
 * a slot is free or `wait` runs out, and each Turn's destructor gives its slot back and wakes one
 * waiter.
 */
#include "model/hash_gate.h"

namespace vemtra::service::model {

ApiError hashing_busy() { return {503, "The service is busy; try again in a moment", "busy"}; }

HashGate::Turn::~Turn() {
  // An empty or moved-from Turn holds no slot, so it gives nothing back.
  if (!gate_) return;
  {
    std::lock_guard lock(gate_->mu_);
    ++gate_->free_;
  }
  gate_->freed_.notify_one();
}

HashGate::Turn HashGate::enter(std::chrono::milliseconds wait) {
  std::unique_lock lock(mu_);
  if (!freed_.wait_for(lock, wait, [this] { return free_ > 0; })) return Turn(nullptr);
  --free_;
  return Turn(this);
}

HashGate& HashGate::shared() {
  static HashGate gate(kConcurrentHashes);
  return gate;
}

}  // namespace vemtra::service::model
