/*
 * Keeps, per key, a generation and a ticket-keyed map of wake callbacks, all under one mutex. park
 * refuses when the caller's seen generation is stale, notify raises the generation and hands every
 * waiter its wake, and leave withdraws one ticket.
 */
#include "notice_board.h"

namespace vemtra::service::http {

std::uint64_t NoticeBoard::generation(const std::string& key) const {
  std::lock_guard lock(mu_);
  const auto it = entries_.find(key);
  return it == entries_.end() ? 0 : it->second.generation;
}

void NoticeBoard::notify(const std::string& key) {
  std::map<std::uint64_t, Wake> woken;
  {
    std::lock_guard lock(mu_);
    auto& entry = entries_[key];
    ++entry.generation;
    // The waiters are taken out under the lock and woken after it is released, so a wake that
    // calls back into the board does not block on mu_.
    woken.swap(entry.waiters);
    waiting_ -= woken.size();
  }
  for (auto& [ticket, wake] : woken) wake();
}

NoticeBoard::Parking NoticeBoard::park(const std::string& key, std::uint64_t seen, Wake wake,
                                       std::uint64_t& ticket) {
  std::lock_guard lock(mu_);
  auto& entry = entries_[key];
  // A stale `seen`, such as 3 when the key is at 4, means news arrived after the caller looked.
  if (entry.generation != seen) return Parking::noticed;
  if (entry.waiters.size() >= per_key_) return Parking::full;
  ticket = ++next_ticket_;
  entry.waiters.emplace(ticket, std::move(wake));
  ++waiting_;
  return Parking::parked;
}

void NoticeBoard::leave(const std::string& key, std::uint64_t ticket) {
  std::lock_guard lock(mu_);
  const auto it = entries_.find(key);
  if (it != entries_.end() && it->second.waiters.erase(ticket) > 0) --waiting_;
}

std::size_t NoticeBoard::waiting() const {
  std::lock_guard lock(mu_);
  return waiting_;
}

}  // namespace vemtra::service::http
