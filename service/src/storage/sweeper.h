// Sweeper: deletes what a store no longer needs, at start and then every
// hour, on its own thread, until destroyed: unfinished uploads nobody
// wrote to for kStaleUploadAge.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "object_store.h"

namespace vemtra::service::storage {

class Sweeper {
 public:
  // REQUIRES: `store` outlives the sweeper.
  explicit Sweeper(ObjectStore& store);
  ~Sweeper();
  Sweeper(const Sweeper&) = delete;
  Sweeper& operator=(const Sweeper&) = delete;

 private:
  void run(ObjectStore& store);

  std::mutex mu_;
  std::condition_variable wake_;
  bool stopping_ = false;  // GUARDED_BY(mu_)
  std::thread thread_;     // last: starts once the members above exist
};

}  // namespace vemtra::service::storage
