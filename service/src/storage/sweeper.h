// Sweeper: deletes what a store no longer needs, at start and then every
// hour, on its own thread, until destroyed: unfinished uploads nobody
// wrote to for kStaleUploadAge, and objects older than kOrphanAge that
// nothing names.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "object_store.h"

namespace vemtra::service::storage {

class Sweeper {
 public:
  using Named = std::function<bool(const std::string& key)>;
  // REQUIRES: `store` and what `named` uses outlive the sweeper.
  Sweeper(ObjectStore& store, Named named);
  ~Sweeper();
  Sweeper(const Sweeper&) = delete;
  Sweeper& operator=(const Sweeper&) = delete;

 private:
  void run(ObjectStore& store);

  Named named_;
  std::mutex mu_;
  std::condition_variable wake_;
  bool stopping_ = false;  // GUARDED_BY(mu_)
  std::thread thread_;     // last: starts once the members above exist
};

}  // namespace vemtra::service::storage
