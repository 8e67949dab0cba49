/*
 * Keeps one map of entries for accounts and one for addresses, both guarded by one mutex. admit()
 * refuses while either key still owes a wait; otherwise it marks the attempt as running on both
 * keys. Each admitted attempt must be followed by finish(), which clears that mark and records the
 * outcome. owed() works out the waits, entry() forgets failures lazily when a key is looked up,
 * and make_room() bounds each map before new keys go in.
 */
#include "model/login_throttle.h"

#include <algorithm>
#include <cstdint>

namespace vemtra::service::model {

ApiError too_many_attempts(std::chrono::seconds wait) {
  ApiError error{429, "Too many log-in attempts. Try again later.", "rate_limited"};
  error.retry_after = wait;
  return error;
}

std::optional<std::chrono::seconds> LoginThrottle::admit(const std::string& account,
                                                         const std::string& address,
                                                         ThrottleClock::time_point now) {
  std::lock_guard lock(mu_);
  // Trimming comes before the two lookups, because entry() may add a new key to each map.
  make_room(now);
  Entry& by_account = entry(kAccount, account, now);
  Entry& by_address = entry(kAddress, address, now);
  // The longer of the two waits is returned; an attempt goes ahead only when neither key owes
  // anything.
  const auto wait = std::max(owed(kAccount, by_account, now), owed(kAddress, by_address, now));
  if (wait.count() > 0) return wait;
  // Only admitted attempts stamp `last`, so a refused try neither counts nor stretches the wait.
  for (Entry* e : {&by_account, &by_address}) {
    ++e->running;
    e->last = now;
  }
  return std::nullopt;
}

void LoginThrottle::finish(const std::string& account, const std::string& address, bool failed,
                           ThrottleClock::time_point now) {
  std::lock_guard lock(mu_);
  for (const Kind kind : {kAccount, kAddress}) {
    Entry& e = entry(kind, kind == kAccount ? account : address, now);
    // If nothing is running, the count stays at zero.
    if (e.running > 0) --e.running;
    // A failure restarts the quiet time of both keys, because forgetting counts from `last`.
    if (failed) {
      ++e.failures;
      e.last = now;
    } else if (kind == kAccount) {
      e.failures = 0;
    }
  }
}

LoginThrottle::Entry& LoginThrottle::entry(Kind kind, const std::string& key,
                                           ThrottleClock::time_point now) {
  Entry& e = entries_[kind][key];
  // operator[] creates a zeroed entry for a key not seen before. An idle key that has been quiet
  // for forget_after starts over with no failures.
  if (e.running == 0 && now - e.last >= rules_[kind].forget_after) e.failures = 0;
  return e;
}

std::chrono::seconds LoginThrottle::owed(Kind kind, const Entry& e,
                                         ThrottleClock::time_point now) const {
  const ThrottleRules& rules = rules_[kind];
  // Attempts still running count against an account, so that a burst of
  // parallel guesses is judged as if each had failed; an address shared by
  // many people counts only what has failed.
  const int running = kind == kAccount ? e.running : 0;
  // With the account rules (5 free failures), 6 failures give an excess of 1 and a wait of 1 s. An
  // excess of 3 gives 4 s, an excess of 10 gives 512 s, and from 11 on the wait is 15 min.
  const int excess = e.failures + running - rules.free_failures;
  if (excess <= 0) return std::chrono::seconds(0);
  // Doubling stops at the ceiling long before the shift could overflow.
  std::chrono::seconds wait = rules.longest_wait;
  if (excess <= 30) {
    wait =
        std::min<std::chrono::seconds>(wait, rules.first_wait * (std::int64_t{1} << (excess - 1)));
  }
  // The wait counts from `last`. For example, with a 4 s wait and 3.999 s gone by, 1 ms is left,
  // and that rounds up to 1 s.
  const auto left = e.last + wait - now;
  if (left <= ThrottleClock::duration::zero()) return std::chrono::seconds(0);
  // Whole seconds, rounded up: a Retry-After of 0 would invite the next try at once.
  return std::chrono::ceil<std::chrono::seconds>(left);
}

void LoginThrottle::make_room(ThrottleClock::time_point now) {
  for (const Kind kind : {kAccount, kAddress}) {
    auto& table = entries_[kind];
    // A map is only scanned once it is full.
    if (table.size() < max_entries_) continue;
    // First, drop every entry that entry() would forget anyway.
    std::erase_if(table, [&](const auto& item) {
      return item.second.running == 0 && now - item.second.last >= rules_[kind].forget_after;
    });
    // Then evict the quiet entry with the oldest `last`, one full scan per eviction, until the map
    // is below its bound.
    while (table.size() >= max_entries_) {
      auto oldest = table.end();
      for (auto it = table.begin(); it != table.end(); ++it) {
        if (it->second.running == 0 &&
            (oldest == table.end() || it->second.last < oldest->second.last))
          oldest = it;
      }
      // Entries with attempts running are never evicted; if only such entries are left, the map
      // stays at its size.
      if (oldest == table.end()) break;
      table.erase(oldest);
    }
  }
}

LoginThrottle& LoginThrottle::shared() {
  static LoginThrottle throttle(kAccountRules, kAddressRules);
  return throttle;
}

}  // namespace vemtra::service::model
