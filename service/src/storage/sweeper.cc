/*
 * Runs both store sweeps on a background thread, once at start and then hourly, until the
 * destructor sets stopping_ and wakes the thread.
 */
#include "sweeper.h"

namespace vemtra::service::storage {

Sweeper::Sweeper(ObjectStore& store, Named named)
    : named_(std::move(named)), thread_([this, &store] { run(store); }) {}

Sweeper::~Sweeper() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void Sweeper::run(ObjectStore& store) {
  std::unique_lock lock(mu_);
  do {
    // Sweeps run unlocked so the destructor can set stopping_ meanwhile; wait_for checks the
    // predicate first and then returns at once.
    lock.unlock();
    store.sweep_stale_uploads(kStaleUploadAge);
    store.sweep_orphans(named_, kOrphanAge);
    lock.lock();
  } while (!wake_.wait_for(lock, std::chrono::hours(1), [this] { return stopping_; }));
}

}  // namespace vemtra::service::storage
