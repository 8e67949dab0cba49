// NoticeBoard: where requests parked until something changes wait for a
// notice. A key (an account) has a generation that every notice raises; a
// route reads it before it looks for news, and parks only if the key was not
// noticed since, so a change that lands between the look and the parking is
// not missed.
//
// Thread-safe. Wake callbacks run on the notifying thread, outside the
// board's lock; they must only post work elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vemtra::service::http {

class NoticeBoard {
 public:
  using Wake = std::function<void()>;
  enum class Parking { parked, noticed, full };

  // `per_key`: how many requests may wait on one key at once.
  explicit NoticeBoard(std::size_t per_key) : per_key_(per_key) {}

  // The key's generation now; 0 before its first notice.
  std::uint64_t generation(const std::string& key) const;

  // Raises the key's generation and wakes (and forgets) everything waiting
  // on it.
  void notify(const std::string& key);

  // Waits for the next notice of `key`: `parked` with `ticket` set;
  // `noticed` (nothing kept) when the key was noticed after generation
  // `seen`; `full` (nothing kept) when `per_key` requests wait on it.
  Parking park(const std::string& key, std::uint64_t seen, Wake wake, std::uint64_t& ticket);

  // Stops waiting; nothing when the ticket was woken or left already.
  void leave(const std::string& key, std::uint64_t ticket);

  // Requests waiting now, on every key.
  std::size_t waiting() const;

 private:
  struct Entry {
    std::uint64_t generation = 0;
    std::map<std::uint64_t, Wake> waiters;
  };

  const std::size_t per_key_;
  mutable std::mutex mu_;
  // Entries stay once made: a generation must never go back to 0.
  std::unordered_map<std::string, Entry> entries_;  // GUARDED_BY(mu_)
  std::uint64_t next_ticket_ = 0;                   // GUARDED_BY(mu_)
  std::size_t waiting_ = 0;                         // GUARDED_BY(mu_)
};

}  // namespace vemtra::service::http
